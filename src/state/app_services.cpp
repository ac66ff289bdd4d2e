/*
 * Wires up the services around a borrowed store and logger and one shared clock. Where the options
 * leave the clock, the connector or the sound device empty, the constructor puts in a default, so
 * the members can be used without null checks.
 */
#include "state/app_services.h"

#include "data/orders/cash_move_service.h"
#include "data/orders/order_service.h"
#include "data/orders/refund_service.h"
#include "data/rpc/odoo_rpc_client.h"
#include "platform/sound_output.h"

namespace corvel {

namespace {

// No sound device was given: scanning is silent.
class Silence : public SoundOutput {
public:
    bool start() override { return false; }
    void play(const QByteArray&) override {}
};

}  // namespace

// Members are initialised in the order the header declares them, and some depend on earlier ones:
// the order service reads serverRequestLimit from m_rpcOptions once options.rpc has been moved
// there, and m_scanSounds may dereference m_silence. Keep that order when moving a field.
AppServices::AppServices(QString supportPath, Logger& logger, PrinterService& printerService, SecretStore& secretStore,
                         SqliteStore& store, AppServicesOptions options)
    : m_store(store),
      m_logger(logger),
      m_secretStore(secretStore),
      m_printerService(printerService),
      m_supportPath(std::move(supportPath)),
      m_clock(options.clock ? options.clock : &m_systemClock),
      m_rpcOptions(std::move(options.rpc)),
      m_connectModule(options.connectModule ? std::move(options.connectModule) : ModuleConnector(&CorvelApi::connect)),
      m_syncService(std::make_unique<SyncService>(store, logger, *m_clock)),
      m_orderService(std::make_unique<OrderService>(store, logger, *m_clock, m_rpcOptions.serverRequestLimit)),
      m_refundService(std::make_unique<RefundService>(store, logger, *m_clock)),
      m_cashMoveService(std::make_unique<CashMoveService>(store, logger, *m_clock)),
      m_silence(options.sound ? nullptr : std::make_unique<Silence>()),
      m_scanSounds(std::make_unique<ScanSounds>(options.sound ? *options.sound : *m_silence)) {}

// Defined here, where the service classes forward-declared in the header are complete, as deleting
// through unique_ptr requires.
AppServices::~AppServices() = default;

QCoro::Task<CorvelConnection> AppServices::connectModule(std::shared_ptr<OdooRpcClient> client,
                                                         OdooCredentials credentials) const {
    return m_connectModule(std::move(client), std::move(credentials));
}

}  // namespace corvel
