// Loyalty: the customer's points balance and the rewards the cashier applies to the cart.

#include "core/app_exception.h"
#include "core/fmt.h"
#include "data/rpc/corvel_api.h"
#include "domain/loyalty/loyalty_exception.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

// The points of the program in the balance answer; 0 when the answer names no such program or no points.
double programPoints(const std::vector<Json>& answer, int64_t programId) {
    for (const Json& entry : answer) {
        if (!entry.is_object()) {
            continue;
        }
        const auto program = entry.find("program_id");
        if (program == entry.end() || !program->is_number_integer() || program->get<int64_t>() != programId) {
            continue;
        }
        const auto points = entry.find("points");
        return points != entry.end() && points->is_number() ? points->get<double>() : 0.0;
    }
    return 0;
}

}  // namespace

void PosController::customerChanged() {
    startTask(refreshLoyalty(), QStringLiteral("refreshLoyalty"));
}

QCoro::Task<void> PosController::refreshLoyalty() {
    const std::optional<LoyaltyProgramDef> program = loyaltyProgram();
    const std::shared_ptr<CorvelApi> api = m_context.appController().moduleClient();
    if (!m_cart->partner || !program || !m_boot || !api || !_app().online() || m_disposed) {
        co_return;
    }
    const uint64_t request = ++m_loyaltyRequest;
    const std::weak_ptr<bool> alive = m_alive;
    const int64_t configId = m_boot->config().id();
    const int64_t partnerId = m_cart->partner->id();
    const int64_t programId = program->id;
    std::vector<Json> answer;
    try {
        answer = co_await api->getLoyaltyBalance(configId, partnerId);
    } catch (const std::exception& e) {
        if (!alive.expired()) {
            m_services.logger().warning(QStringLiteral("Loyalty balance not fetched: ") + errorText(e));
        }
        co_return;
    }
    // Another request since, or another customer: this answer is stale.
    if (alive.expired() || m_disposed || request != m_loyaltyRequest || !m_cart->partner ||
        m_cart->partner->id() != partnerId) {
        co_return;
    }
    m_cart->loyaltyPoints = programPoints(answer, programId);
    _recompute();
}

bool PosController::applyReward(const LoyaltyRewardDef& reward) {
    if (!m_cart->partner) {
        _say(QStringLiteral("loyalty.msg_no_customer"), {}, true);
        return false;
    }
    if (!m_cart->loyaltyPoints) {
        _say(QStringLiteral("loyalty.msg_balance_unknown"), {}, true);
        return false;
    }
    // Refused before anything changes: a reward product added for it would stay in the cart at its full price.
    const bool returnsGoods =
        std::any_of(m_cart->lines.begin(), m_cart->lines.end(), [](const CartLine& l) { return l.qty < 0; });
    if (returnsGoods) {
        _say(QStringLiteral("loyalty.err.") + QString::fromLatin1(kRewardOnReturn), {}, true);
        return false;
    }
    if (reward.isProductReward()) {
        const auto inCart = [&](int64_t productId) {
            return std::any_of(m_cart->lines.begin(), m_cart->lines.end(),
                               [&](const CartLine& l) { return l.product.id() == productId; });
        };
        const bool present = std::any_of(reward.rewardProductIds.begin(), reward.rewardProductIds.end(), inCart);
        if (!present) {
            const std::optional<Catalog>& catalog = _app().catalog();
            std::optional<Product> product;
            for (const int64_t id : reward.rewardProductIds) {
                if (catalog && (product = catalog->byId(id))) {
                    break;
                }
            }
            if (!product) {
                _say(QStringLiteral("loyalty.err.REWARD_PRODUCT_MISSING"), {}, true);
                return false;
            }
            m_cart->add(*product, _settings().mergeIdenticalLines(), reward.rewardProductQty);
        }
    }
    const size_t before = m_cart->rewardRequests.size();
    m_cart->rewardRequests.push_back(LoyaltyRewardRequest{reward.id});
    _recompute();
    if (m_cart->rewardRequests.size() <= before) {
        return false;  // withdrawn by the recompute, which said why
    }
    _say(QStringLiteral("loyalty.msg_applied"),
         {{QStringLiteral("reward"), Fmt::isolated(QString::fromStdString(reward.description))}}, false);
    return true;
}

void PosController::removeReward(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_cart->rewardRequests.size()) {
        return;
    }
    m_cart->rewardRequests.erase(m_cart->rewardRequests.begin() + index);
    _recompute();
}

}  // namespace corvel
