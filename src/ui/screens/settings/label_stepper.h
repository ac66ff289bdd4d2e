#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace corvel {

// Minus, the value with its unit, plus. It keeps no value of its own: the owner sets the new one.
class LabelStepper : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double min = 0;
        double max = 0;
        double step = 1;
        int decimals = 0;
        QString suffix;
    };

    LabelStepper(Range range, std::function<void(double)> onChanged, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }
    QPushButton* minus() const { return m_minus; }
    QPushButton* plus() const { return m_plus; }
    QString text() const;

private:
    Range m_range;
    std::function<void(double)> m_onChanged;
    double m_value = 0;
    QPushButton* m_minus;
    QLabel* m_text;
    QPushButton* m_plus;
};

}  // namespace corvel
