#pragma once

#include "customer_display/display_look.h"
#include "customer_display/display_panel.h"
#include "customer_display/display_sale.h"

#include <QString>
#include <vector>

namespace corvel {

// After the sale: thanks, the total, what was paid and the change given back.
class ThanksPanel final : public DisplayPanel {
    Q_OBJECT
public:
    using DisplayPanel::DisplayPanel;

    // One line of figures under the thanks: a text key, an amount and its size in points.
    struct Row {
        QString key;
        double amount = 0;
        int size = 36;
        bool operator==(const Row&) const = default;
    };
    // The sale summed up as the ticket does: a rounded sale shows its total and rounding, then what was due.
    static std::vector<Row> rows(const DisplaySale& sale);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvel
