/*
 * Decodes the build's contact macro as UTF-8, so non-ASCII characters in it survive.
 */
#include "ui/screens/common/product_info.h"

#ifndef CORVEL_SUPPORT_CONTACT
#error "CORVEL_SUPPORT_CONTACT is set by the build (src/CMakeLists.txt)"
#endif

namespace corvel {

QString ProductInfo::supportContact() {
    return QString::fromUtf8(CORVEL_SUPPORT_CONTACT);
}

}  // namespace corvel
