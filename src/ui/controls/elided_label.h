#pragma once

#include <QLabel>

namespace corvel {

// A one-line label for data of any length (a customer's phone, mail and tax number): it shows what fits with an
// ellipsis, the whole text in its tooltip, and says it cuts by design (the property "elidesByDesign").
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_full;
};

}  // namespace corvel
