#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

// Two small centred lines: the product and its version, then the support contact.
class SupportSignature : public QWidget {
    Q_OBJECT
public:
    explicit SupportSignature(QWidget* parent = nullptr);

    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QLabel* m_product;
    QLabel* m_support;
};

}  // namespace corvel
