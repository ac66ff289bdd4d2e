/*
 * Hands a screen's coroutine to spawn with its label and the logger of the context's services.
 */
#include "ui/screens/common/screen_tasks.h"

#include "core/spawn.h"
#include "state/app_context.h"
#include "state/app_services.h"

namespace corvel {

void startScreenTask(AppContext& context, QCoro::Task<void> task, const QString& label) {
    spawn(std::move(task), label, context.services().logger());
}

}  // namespace corvel
