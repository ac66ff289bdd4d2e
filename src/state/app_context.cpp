/*
 * Builds the application's shared controllers on demand from what the start-up hands in. The
 * provide calls only store their argument; the first read of a holder makes it, and later reads
 * return the same object. Both controllers are given the services and this context, so the
 * services must be provided before either is read.
 */
#include "state/app_context.h"

#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

[[noreturn]] void notProvided() {
    throw UnimplementedError("overridden in main");
}

}  // namespace

AppContext::AppContext() = default;

AppContext::~AppContext() {
    // The sale controller is disposed and destroyed while the application controller it listens to
    // still exists.
    if (m_posController) {
        m_posController->dispose();
    }
    m_posController.reset();
    if (m_appController) {
        m_appController->dispose();
    }
}

void AppContext::provideServices(AppServices& services) {
    m_services = &services;
}

void AppContext::provideSettings(SettingsFactory factory) {
    m_settingsFactory = std::move(factory);
}

void AppContext::provideDeletedLinesSink(DeletedLinesSink sink) {
    m_deletedLinesSink = std::move(sink);
}

AppServices& AppContext::services() const {
    if (!m_services) {
        notProvided();
    }
    return *m_services;
}

SettingsController& AppContext::settings() {
    if (!m_settings) {
        if (!m_settingsFactory) {
            notProvided();
        }
        m_settings = m_settingsFactory();
    }
    return *m_settings;
}

AppController& AppContext::appController() {
    if (!m_appController) {
        m_appController = std::make_unique<AppController>(services(), *this);
    }
    return *m_appController;
}

}  // namespace corvel

namespace corvel {

PosController& AppContext::posController() {
    if (!m_posController) {
        // The sale controller keeps its own copy, so a sink provided later would not reach it.
        DeletedLinesSink sink = m_deletedLinesSink;
        if (!sink) {
            // The lookup waits until entries are handed over.
            sink = [this](std::vector<Json> entries) { return appController().logDeletedLines(std::move(entries)); };
        }
        m_posController = std::make_unique<PosController>(services(), *this, std::move(sink));
    }
    return *m_posController;
}

}  // namespace corvel
