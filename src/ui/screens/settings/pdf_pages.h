#pragma once

#include <QByteArray>
#include <QWidget>

namespace corvel {

// The pages of a PDF drawn on white, one under the other, centred, each with a thin border: the on-screen
// preview of a document. A new document replaces every page.
class PdfPages : public QWidget {
    Q_OBJECT
public:
    explicit PdfPages(QWidget* parent = nullptr);

    // maxWidth in logical pixels: a roll page is shown near its printed size, a wide page fits this width.
    void setDocument(const QByteArray& pdf, int maxWidth);
    int pageCount() const { return m_pageCount; }

private:
    int m_pageCount = 0;
};

}  // namespace corvel
