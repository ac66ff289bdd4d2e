#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/domain_policy.h"
#include "core/logger.h"
#include "core/scan_sounds.h"
#include "core/secret_store.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/odoo_credentials.h"
#include "data/rpc/rpc_client_options.h"
#include "data/store/sqlite_store.h"
#include "data/sync/sync_service.h"

namespace corvel {

class OdooRpcClient;
class OrderService;
class RefundService;
class CashMoveService;
class PrinterService;
class SoundOutput;

// Signs in to a server and checks it: CorvelApi::connect in the application, a scripted module in tests.
using ModuleConnector =
    std::function<QCoro::Task<CorvelConnection>(std::shared_ptr<OdooRpcClient> client, OdooCredentials credentials)>;

// What the start-up may choose beyond the bundle's own parts.
struct AppServicesOptions {
    // The system clock when none is given; it must outlive the bundle.
    const Clock* clock = nullptr;
    // Extra trust for the server's certificate (the installation's CA file).
    RpcClientOptions rpc;
    // CorvelApi::connect when empty.
    ModuleConnector connectModule;
    // Where the scan sounds play; none plays nothing. It must outlive the bundle.
    SoundOutput* sound = nullptr;
};

// The long-lived services of the point-of-sale process, built once at start-up and never replaced. The store,
// logger, secret store and printer service belong to the start-up; the synchronisation and order services are
// made here and live as long as the bundle.
class AppServices {
public:
    AppServices(QString supportPath, Logger& logger, PrinterService& printerService, SecretStore& secretStore,
                SqliteStore& store, AppServicesOptions options = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    SqliteStore& store() const { return m_store; }
    Logger& logger() const { return m_logger; }
    SecretStore& secretStore() const { return m_secretStore; }
    PrinterService& printerService() const { return m_printerService; }
    const QString& supportPath() const { return m_supportPath; }
    const DomainPolicy& domainPolicy() const { return m_domainPolicy; }
    SyncService& syncService() const { return *m_syncService; }
    OrderService& orderService() const { return *m_orderService; }
    RefundService& refundService() const { return *m_refundService; }
    CashMoveService& cashMoveService() const { return *m_cashMoveService; }
    const Clock& clock() const { return *m_clock; }
    const RpcClientOptions& rpcOptions() const { return m_rpcOptions; }
    ScanSounds& scanSounds() const { return *m_scanSounds; }

    QCoro::Task<CorvelConnection> connectModule(std::shared_ptr<OdooRpcClient> client,
                                                OdooCredentials credentials) const;

private:
    SqliteStore& m_store;
    Logger& m_logger;
    SecretStore& m_secretStore;
    PrinterService& m_printerService;
    QString m_supportPath;
    DomainPolicy m_domainPolicy;
    SystemClock m_systemClock;
    const Clock* m_clock;
    RpcClientOptions m_rpcOptions;
    ModuleConnector m_connectModule;
    std::unique_ptr<SyncService> m_syncService;
    std::unique_ptr<OrderService> m_orderService;
    std::unique_ptr<RefundService> m_refundService;
    std::unique_ptr<CashMoveService> m_cashMoveService;
    std::unique_ptr<SoundOutput> m_silence;
    std::unique_ptr<ScanSounds> m_scanSounds;
};

}  // namespace corvel
