/*
 * Builds an uncompressed PDF in memory: the objects are gathered first, then written in order
 * while their byte offsets are noted, and the cross-reference table and trailer come from those
 * offsets.
 */
#include "test_pdf.h"

#include <QStringList>

namespace corvel::test {

QByteArray makeTestPdf(const QList<TestPdfPage>& pages) {
    QList<QByteArray> objects;  // object n is objects[n - 1]
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i) {
        // Objects 1 and 2 are the catalog and page tree, so page i is object 3 + 2i and its
        // content 4 + 2i: two pages are 3 and 5. The loop below must append in that order.
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    }
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    for (int i = 0; i < pages.size(); ++i) {
        const TestPdfPage& page = pages[i];
        QByteArray content = "0 0 0 rg\n";
        for (const QRectF& r : page.blackRects) {
            // PDF counts y upwards from the page's bottom: on a page 800 high, a rectangle at y
            // 100, 50 high, starts at 650.
            content += QByteArray::number(r.x()) + ' ' + QByteArray::number(page.heightPoints - r.bottom()) + ' ' +
                       QByteArray::number(r.width()) + ' ' + QByteArray::number(r.height()) + " re f\n";
        }
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.widthPoints) + ' ' +
                       QByteArray::number(page.heightPoints) + "] /Contents " + QByteArray::number(4 + 2 * i) +
                       " 0 R >>";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) {
        // Each entry is exactly 20 bytes, counting the space before the newline.
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace corvel::test
