#pragma once

#include "data/models/product.h"
#include "ui/screens/pos/secret_reveal.h"

namespace corvel {

// The chip of a product's cost (tax excluded, in the company's currency).
class CostReveal : public SecretReveal {
    Q_OBJECT
public:
    CostReveal(AppContext& app, Product product, bool compact, QWidget* parent = nullptr);

protected:
    bool hasContent() const override;

private:
    AppContext& m_app;
};

// The chip of the margin of the sale in progress; it follows the cart while revealed.
class MarginReveal : public SecretReveal {
    Q_OBJECT
public:
    explicit MarginReveal(AppContext& app, QWidget* parent = nullptr);

protected:
    bool hasContent() const override;

private:
    AppContext& m_app;
};

}  // namespace corvel
