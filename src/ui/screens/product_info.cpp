/*
 * Returns the support contact fixed at compile time, which the build may define in place of the
 * default.
 */
#include "ui/screens/product_info.h"

#ifndef CORVEL_SUPPORT_CONTACT
#define CORVEL_SUPPORT_CONTACT "Corvel Systems · corvel-pos.com · +212 5 22 00 00 00"
#endif

namespace corvel {

QString ProductInfo::supportContact() {
    return QString::fromUtf8(CORVEL_SUPPORT_CONTACT);
}

}  // namespace corvel
