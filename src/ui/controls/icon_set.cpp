/*
 * Turns a table of short stroke strings into line icons of any colour and size. render() looks up
 * an icon's row, scales the painter to the row's grid and hands the strokes to a StrokeReader,
 * which parses and draws in one pass. pixmap() and icon() reach render() through IconCache and
 * mirror the icons marked for it, while paint() draws straight onto the caller's painter and
 * wellFormed() uses the same pass to test a row. The table must keep the order of the Icon enum,
 * because the enum value is the index.
 */
#include "ui/controls/icon_set.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>
#include <cmath>
#include <optional>

#include "ui/controls/icon_cache.h"

namespace corvel {

namespace {

// An icon's drawing: strokes on a square grid of `grid` units, stroked with a line of a twelfth of the grid.
// The strokes are a list of commands, each a letter and its numbers:
//   path:   M x y (move)  L x y (line)  Q cx cy x y  C c1x c1y c2x c2y x y  T x y w h start sweep (arc)  Z (close)
//   shapes: O cx cy r (circle)  E x y w h (ellipse)  R x y w h radius (rectangle)  A x y w h start span (arc)
//           P x y (point)  D cx cy r (filled dot)  B x y w h (filled bar)  S cx cy outer inner points turn (star)
//           X text (bold text, centred)
// Angles are in degrees, counter-clockwise from three o'clock, as Qt's arcs.
struct Shape {
    // Repeats the enum value that the row's position stands for; render() compares the two to
    // notice a row out of order.
    Icon icon;
    // Side of the square the numbers are written in. Rows may differ, since render() scales by
    // side / grid: 12 of 24 and 50 of 100 both land in the middle.
    int grid;
    bool mirrors;  // points along the reading direction
    // Split at single spaces. A doubled space between commands is skipped, but one among a
    // command's numbers makes an empty token that fails to parse.
    const char* strokes;
};

// Strokes that several icons share, joined to each icon's own strokes when the table is compiled.
#define CLOUD "M 25 74 T 6 42 34 32 270 -180 T 24 22 44 44 160 -150 T 60 42 32 32 90 -180 Z "
// Each of these strings ends in a space so that the literal joined to it starts a new token.
// Without it, CIRCLE and "M 50 28" would meet in the token "41.7M", which is not a number.
#define SHIELD "M 50 8 L 85 22 C 85 60 70 80 50 92 C 30 80 15 60 15 22 Z "
#define PRINTER "R 30 14 40 22 0 R 14 36 72 32 5 R 30 56 40 30 0 "
#define PAPER "M 24 12 L 76 12 L 76 88 L 24 88 Z "
#define LOCK_BODY "R 20 45 60 45 6 P 50 66 "
#define LENS "O 42 42 24 M 60 60 L 84 84 M 32 42 L 52 42 "
#define EYE "M 8 50 Q 50 10 92 50 Q 50 90 8 50 O 50 50 12 "
// Two arcs of 150 degrees around (50, 50) with radius 32, each with an arrowhead at its start. At
// 30 degrees that point is x = 50 + 32 * 0.866 = 77.7 and y = 50 - 32 * 0.5 = 34.
#define SYNC \
    "A 18 18 64 64 30 150 A 18 18 64 64 210 150 M 76.6 20 L 77.7 34 L 90.3 27.9 M 23.4 80 L 22.3 66 L 9.7 72.1 "
// The radius and half a line, 41.7 + 4.2, reach 45.9 of the 50 units to the edge, so the outline
// is not cut off.
#define CIRCLE "O 50 50 41.7 "

// A new icon needs its row at the same position as its enumerator. The length is tied to kCount,
// so a row too many does not compile.
constexpr std::array<Shape, IconSet::kCount> kShapes{{
    {Icon::Error, 100, false, CIRCLE "M 50 28 L 50 56 P 50 72"},
    {Icon::Warning, 100, false, "M 50 12.5 L 91.7 87.5 L 8.3 87.5 Z M 50 38 L 50 62 P 50 76"},
    {Icon::Info, 100, false, CIRCLE "M 50 46 L 50 74 P 50 30"},
    {Icon::CheckCircle, 100, false, CIRCLE "M 30 52 L 45 66 L 71 38"},
    {Icon::CancelCircle, 100, false, CIRCLE "M 34 34 L 66 66 M 66 34 L 34 66"},
    {Icon::Question, 24, false, "O 12 12 10 A 8.5 6 7 7 -90 270 M 12 13 L 12 15 P 12 18"},
    {Icon::Check, 100, false, "M 18 52 L 40 74 L 82 30"},
    {Icon::Close, 100, false, "M 25 25 L 75 75 M 75 25 L 25 75"},
    {Icon::Backspace, 100, true, "M 6 50 L 32 20 L 94 20 L 94 80 L 32 80 Z M 48 36 L 76 64 M 76 36 L 48 64"},
    {Icon::Clock, 24, false, "O 12 12 9 M 12 7 L 12 12 L 16 14"},
    {Icon::Hourglass, 24, false, "M 6 3 L 18 3 L 6 21 L 18 21 Z"},

    {Icon::Cash, 24, false, "R 2 6 20 12 2 O 12 12 3"},
    {Icon::Card, 24, false, "R 2 5 20 14 2 M 2 10 L 22 10 M 5 15 L 10 15"},
    {Icon::Contactless, 24, false, "A 0 8 8 8 -50 100 A -4 4 16 16 -50 100 A -8 0 24 24 -50 100"},
    {Icon::Wallet, 24, false, "R 3 6 18 14 2 R 14 11 7 5 0 M 5 6 L 16 3"},
    {Icon::Send, 24, false, "R 7 2 10 20 2 M 10 18 L 14 18 M 10 9 L 12 7 L 14 9 M 12 7 L 12 13"},

    {Icon::Cloud, 100, false, CLOUD},
    {Icon::CloudUpload, 100, false, CLOUD "M 50 66 L 50 42 M 40 52 L 50 42 L 60 52"},
    {Icon::CloudDone, 100, false, CLOUD "M 38 55 L 47 63 L 63 46"},
    {Icon::CloudOff, 100, false, CLOUD "M 10 10 L 90 90"},
    {Icon::Sync, 100, false, SYNC},
    {Icon::SyncProblem, 100, false, SYNC "M 50 38 L 50 54 P 50 64"},
    {Icon::Refresh, 24, false, "A 4 4 16 16 40 280 M 18 4 L 18.5 9 L 14 9"},
    {Icon::Restart, 24, false, "A 4 4 16 16 140 -280 M 6 4 L 5.5 9 L 10 9"},
    {Icon::Restore, 24, false, "A 4 4 16 16 140 -280 M 6 4 L 5.5 9 L 10 9 M 12 8 L 12 12 L 15 14"},
    {Icon::Wifi, 100, false, "A 12 37 76 76 45 90 A 24 49 52 52 45 90 D 50 72 4"},
    {Icon::Database, 100, false,
     "E 20 10 60 20 M 20 20 L 20 80 M 80 20 L 80 80 A 20 40 60 20 180 180 A 20 70 60 20 180 180"},

    {Icon::Printer, 100, false, PRINTER},
    {Icon::PrinterOff, 100, false, PRINTER "M 8 8 L 92 92"},
    {Icon::Document, 24, false, "M 5 2 L 14 2 L 19 7 L 19 22 L 5 22 Z M 8 12 L 16 12 M 8 16 L 16 16"},
    {Icon::Receipt, 100, false, PAPER "M 36 32 L 64 32 M 36 48 L 64 48 M 36 64 L 64 64"},
    {Icon::Invoice, 100, false, PAPER "M 36 28 L 64 28 M 36 42 L 64 42 O 56 66 8"},
    {Icon::Edit, 100, false, "M 22 78 L 26 60 L 66 20 L 80 34 L 40 74 Z M 56 30 L 70 44"},
    {Icon::Save, 100, false,
     "M 16 16 L 70 16 L 84 30 L 84 84 L 16 84 Z M 32 16 L 32 34 L 62 34 L 62 16 R 30 56 40 28 0"},
    {Icon::Copy, 100, false, "R 32 30 50 58 5 M 18 72 L 18 12 L 66 12"},
    {Icon::Search, 24, false, "O 10 10 6 M 14.5 14.5 L 20 20"},

    {Icon::Box, 100, false,
     "M 15 32 L 50 16 L 85 32 L 85 72 L 50 88 L 15 72 Z M 15 32 L 50 48 L 85 32 M 50 48 L 50 88"},
    {Icon::Grid, 100, false, "R 16 16 30 30 5 R 54 16 30 30 5 R 16 54 30 30 5 R 54 54 30 30 5"},
    {Icon::Tag, 100, false, "M 14 20 L 52 20 L 86 54 L 54 86 L 14 48 Z O 33 38 6"},
    {Icon::ArrowUp, 100, false, "M 50 20 L 50 82 M 24 46 L 50 20 L 76 46"},
    {Icon::Barcode, 100, false,
     "B 14 24 5 52 B 22 24 3 52 B 28 24 6 52 B 37 24 2 52 B 43 24 5 52 B 51 24 3 52 B 57 24 2 52 B 62 24 6 52 "
     "B 71 24 3 52 B 77 24 2 52 B 82 24 4 52"},
    {Icon::Person, 100, false, "E 34 12 32 32 A 16 52 68 70 0 180"},
    {Icon::PersonAdd, 24, false, "O 9 8 3.5 A 2 14 14 12 0 180 M 19 7 L 19 15 M 15 11 L 23 11"},
    {Icon::PersonOff, 24, false, "O 12 8 3.5 A 5 14 14 12 0 180 M 3 3 L 21 21"},
    {Icon::Shop, 100, false, "R 16 45 68 42 0 M 10 45 L 20 15 L 80 15 L 90 45 R 42 62 16 25 0"},
    {Icon::Menu, 100, false, "M 20 28 L 80 28 M 20 50 L 80 50 M 20 72 L 80 72"},
    {Icon::Keyboard, 100, false, "R 10 26 80 48 6 P 26 42 P 42 42 P 58 42 P 74 42 M 32 60 L 68 60"},
    {Icon::ZoomIn, 100, false, LENS "M 42 32 L 42 52"},
    {Icon::ZoomOut, 100, false, LENS},
    {Icon::Minus, 100, false, "M 24 50 L 76 50"},
    {Icon::Plus, 100, false, "M 24 50 L 76 50 M 50 24 L 50 76"},
    {Icon::PlusMinus, 100, false, "M 26 38 L 74 38 M 50 16 L 50 60 M 26 80 L 74 80"},
    {Icon::Numbers, 100, false, "X 123"},
    {Icon::Percent, 100, false, "M 74 22 L 26 78 O 32 30 9 O 68 70 9"},
    {Icon::Trash, 100, false, "M 18 26 L 82 26 M 40 16 L 60 16 R 26 26 48 60 5 M 43 40 L 43 74 M 57 40 L 57 74"},
    {Icon::Pause, 100, false, "M 38 24 L 38 76 M 62 24 L 62 76"},
    {Icon::More, 100, false, "D 26 50 7 D 50 50 7 D 74 50 7"},
    {Icon::Cart, 100, false, "M 10 20 L 24 20 L 34 64 L 80 64 L 88 32 L 28 32 O 38 80 6 O 74 80 6"},
    {Icon::AddCart, 24, false,
     "M 2 4 L 5 4 L 8 16 L 19 16 L 21 7 L 6 7 O 9 20 1.5 O 18 20 1.5 M 13.5 8.5 L 13.5 14 M 10.5 11.5 L 16.5 11.5"},
    {Icon::Held, 100, false, "R 16 30 60 54 5 M 26 20 L 84 20 L 84 72"},
    {Icon::Gift, 24, false, "R 4 10 16 10 0 R 3 7 18 3 0 M 12 7 L 12 20 A 7 3 5 5 0 270 A 12 3 5 5 -90 270"},
    {Icon::Star, 24, false, "S 12 12.5 9 4 5 -90"},

    {Icon::Translate, 100, false, "O 50 50 40 E 32 10 36 80 M 12 50 L 88 50 M 20 30 L 80 30 M 20 70 L 80 70"},
    {Icon::Settings, 100, false, "O 50 50 12 S 50 50 40 30 8 11.25"},
    {Icon::Diagnostics, 100, false, "M 8 55 L 30 55 L 40 25 L 55 80 L 65 45 L 92 45"},
    {Icon::Logout, 100, true, "M 45 15 L 15 15 L 15 85 L 45 85 M 38 50 L 88 50 M 73.1 39.8 L 88 50 L 73.1 60.2"},
    {Icon::Back, 100, true, "M 15 50 L 85 50 M 38.1 34.2 L 15 50 L 38.1 65.8"},
    {Icon::Lock, 100, false, LOCK_BODY "M 32 45 L 32 30 T 32 12 36 36 180 -180 L 68 45"},
    {Icon::LockOpen, 100, false, LOCK_BODY "M 32 45 L 32 24 T 32 6 36 36 180 -180 L 68 32"},
    {Icon::PointOfSale, 100, false, "R 12 50 76 36 4 R 24 14 52 24 0 M 50 38 L 50 50 M 26 68 L 74 68"},
    {Icon::Swap, 100, false,
     "M 15 35 L 85 35 M 70.1 24.8 L 85 35 L 70.1 45.2 M 15 65 L 85 65 M 29.9 54.8 L 15 65 L 29.9 75.2"},
    {Icon::Eye, 100, false, EYE},
    {Icon::EyeOff, 100, false, EYE "M 15 15 L 85 85"},
    {Icon::Dialpad, 100, false,
     "D 25 14 8 D 50 14 8 D 75 14 8 D 25 38 8 D 50 38 8 D 75 38 8 D 25 62 8 D 50 62 8 D 75 62 8 D 50 86 8"},
    {Icon::Shield, 100, false, SHIELD "M 35 50 L 46 61 L 66 40"},
    {Icon::Admin, 100, false, SHIELD "O 50 38 9 A 34 56 32 26 0 180"},
    {Icon::Palette, 100, false, "E 12 15 76 70 D 34 36 8 D 54 28 8 D 68 48 8"},
    {Icon::Monitor, 100, false, "R 12 18 76 50 4 M 50 68 L 50 82 M 32 82 L 68 82"},
}};

#undef CLOUD
#undef SHIELD
#undef PRINTER
#undef PAPER
#undef LOCK_BODY
#undef LENS
#undef EYE
#undef SYNC
#undef CIRCLE

const Shape& shapeOf(Icon icon) {
    return kShapes[static_cast<size_t>(icon)];
}

// Follows a shape's strokes with the painter's pen; false at the first command it cannot read.
class StrokeReader {
public:
    // Good for one pass: m_at only moves forward, so a second draw() would find no tokens left.
    StrokeReader(const char* strokes, int grid) : m_tokens(QByteArray(strokes).split(' ')), m_grid(grid) {}

    // On failure, what was drawn before the unreadable command stays on the painter, and a path
    // still being collected is not drawn.
    bool draw(QPainter& p, const QColor& color) {
        while (m_at < m_tokens.size()) {
            const QByteArray command = m_tokens[m_at++];
            // A trailing space leaves an empty token, as in a row made of LENS alone.
            if (command.isEmpty()) {
                continue;
            }
            // Surplus numbers are caught here too: "24" is longer than a letter, and a lone "5" is
            // no command that step() knows.
            if (command.size() != 1 || !step(p, color, command[0])) {
                return false;
            }
        }
        // Strokes that end in a path have no later shape command to paint it.
        flush(p);
        return true;
    }

private:
    // Path commands only add to m_path, so joined strokes are painted as one path. A shape command
    // flushes that path first, which keeps the drawing in the order of the string; a path that
    // follows a shape therefore needs its own M.
    bool step(QPainter& p, const QColor& color, char command) {
        // Tests whether there is a count, not its value: Z takes 0 numbers and is still a path
        // command.
        if (const auto n = pathArguments(command)) {
            return numbers(*n) && pathStep(command);
        }
        flush(p);
        switch (command) {
            case 'O':
                // The drawing calls return nothing, so the comma makes the result true once the
                // numbers have been read.
                return numbers(3) && (p.drawEllipse(QPointF(v[0], v[1]), v[2], v[2]), true);
            case 'E':
                return numbers(4) && (p.drawEllipse(rect()), true);
            case 'R':
                if (!numbers(5)) {
                    return false;
                }
                v[4] > 0 ? p.drawRoundedRect(rect(), v[4], v[4]) : p.drawRect(rect());
                return true;
            case 'A':
                // drawArc() counts in sixteenths of a degree, so a span of 180 becomes 2880.
                // arcTo(), behind T, takes plain degrees.
                return numbers(6) && (p.drawArc(rect(), qRound(v[4] * 16), qRound(v[5] * 16)), true);
            case 'P':
                // A point has no size of its own: the pen's round cap makes it a dot as wide as
                // the line, 8.3 units on a grid of 100.
                return numbers(2) && (p.drawPoint(QPointF(v[0], v[1])), true);
            case 'D':
                // Filled without a pen, so the radius is exact: D 50 72 4 is 8 units across.
                return numbers(3) && (filled(p, color, [&] { p.drawEllipse(QPointF(v[0], v[1]), v[2], v[2]); }), true);
            case 'B':
                return numbers(4) && (filled(p, color, [&] { p.drawRect(rect()); }), true);
            case 'S':
                return numbers(6) && (p.drawPolygon(star()), true);
            case 'X':
                // Takes a single token, so the text cannot contain a space.
                return m_at < m_tokens.size() && (text(p, QString::fromUtf8(m_tokens[m_at++])), true);
            default:
                return false;
        }
    }

    // How many numbers a path command takes, or nothing for other letters. The counts must cover
    // the slots of v that pathStep() reads.
    static std::optional<int> pathArguments(char command) {
        switch (command) {
            case 'M':
            case 'L':
                return 2;
            case 'Q':
                return 4;
            case 'C':
            case 'T':
                return 6;
            case 'Z':
                return 0;
            default:
                return std::nullopt;
        }
    }

    bool pathStep(char command) {
        switch (command) {
            case 'M':
                m_path.moveTo(v[0], v[1]);
                break;
            case 'L':
                m_path.lineTo(v[0], v[1]);
                break;
            case 'Q':
                m_path.quadTo(v[0], v[1], v[2], v[3]);
                break;
            case 'C':
                m_path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
            case 'T':
                // Joins the current point to the arc's start with a line. In the lock, L 32 30
                // already stands at 180 degrees of the rectangle 32 12 36 36, so the line has no
                // length, and the sweep of -180 runs clockwise over the top to (68, 30).
                m_path.arcTo(rect(), v[4], v[5]);
                break;
            default:
                // Only Z gets here, as step() passes on just the letters pathArguments() knows.
                m_path.closeSubpath();
        }
        return true;
    }

    // Fills v from the front and leaves the later slots as earlier commands set them, so a command
    // may use only as many as it asked for. The count must not exceed the six slots.
    bool numbers(int count) {
        for (int i = 0; i < count; ++i) {
            bool ok = false;
            // Past the last token ok stays false, so a command short of numbers fails instead of
            // drawing with zeros.
            v[i] = m_at < m_tokens.size() ? m_tokens[m_at++].toDouble(&ok) : 0;
            if (!ok) {
                return false;
            }
        }
        return true;
    }

    QRectF rect() const { return QRectF(v[0], v[1], v[2], v[3]); }

    // Corners alternate between the outer and inner radius. S 12 12.5 9 4 5 -90 gives 10 corners
    // 36 degrees apart: the first at -90 degrees and radius 9 is (12, 3.5), the top, and the next
    // at -54 degrees and radius 4 is about (14.4, 9.3). As y grows downwards, these angles run
    // clockwise, unlike those of the arcs.
    QPolygonF star() const {
        const int corners = 2 * static_cast<int>(v[4]);
        QPolygonF points;
        for (int i = 0; i < corners; ++i) {
            const double angle = (v[5] + i * 360.0 / corners) * M_PI / 180.0;
            const double r = i % 2 == 0 ? v[2] : v[3];
            points << QPointF(v[0] + r * std::cos(angle), v[1] + r * std::sin(angle));
        }
        return points;
    }

    // Swaps the outline pen for a solid brush during one call; restore() brings both back, so the
    // strokes that follow are lines again.
    template <typename Draw>
    static void filled(QPainter& p, const QColor& color, Draw draw) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        draw();
        p.restore();
    }

    void text(QPainter& p, const QString& words) const {
        QFont font = p.font();
        // In grid units, as the painter is already scaled: 42 on a grid of 100, 10 on one of 24.
        font.setPixelSize(qRound(m_grid * 0.42));
        font.setBold(true);
        p.save();
        p.setFont(font);
        p.drawText(QRectF(0, 0, m_grid, m_grid), Qt::AlignCenter, words);
        p.restore();
    }

    void flush(QPainter& p) {
        if (!m_path.isEmpty()) {
            p.drawPath(m_path);
            // Starting afresh keeps these lines from being painted again at the next flush.
            m_path = QPainterPath();
        }
    }

    QList<QByteArray> m_tokens;
    int m_grid;
    qsizetype m_at = 0;
    QPainterPath m_path;
    // The current command's numbers in the order of the string.
    std::array<double, 6> v{};
};

// Draws the icon on the square (0, 0, side, side) of the painter; true when its strokes read fully.
bool render(QPainter& p, Icon icon, const QColor& color, double side) {
    const Shape& shape = shapeOf(icon);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // From here on lengths are in grid units, the pen's width included.
    p.scale(side / shape.grid, side / shape.grid);
    // A line of a twelfth of the icon, never thinner than a pixel.
    const double width = std::max(shape.grid / 12.0, shape.grid / std::max(1.0, side));
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const bool read = StrokeReader(shape.strokes, shape.grid).draw(p, color);
    p.restore();
    // Readable strokes are not enough: a row standing at another icon's index also counts as a
    // failure.
    return read && shape.icon == icon;
}

// The prefix keeps these names apart from those of other painters, such as "controls/", since the
// cache tells drawings apart by name. The mirrored form has a name of its own, so both can be kept
// at once.
QString nameOf(Icon icon, bool mirrored) {
    return QStringLiteral("icon/%1%2").arg(static_cast<int>(icon)).arg(mirrored ? "/rtl" : "");
}

}  // namespace

QPixmap IconSet::pixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio,
                        Qt::LayoutDirection direction) {
    // Icons that do not mirror have one name for both directions and so share a drawing.
    const bool mirrored = direction == Qt::RightToLeft && shapeOf(icon).mirrors;
    return IconCache::pixmap(nameOf(icon, mirrored), size, color, devicePixelRatio, [=] {
        // Rounded up so that a fractional scale has enough pixels: 21 at 1.25 is 26.25, hence 27.
        // It is at least 1, as a pixmap without pixels cannot be painted on.
        const int device = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
        QPixmap drawn(device, device);
        drawn.fill(Qt::transparent);
        // Set before the painter is made, so that it works in logical units and size means the
        // same at every ratio.
        drawn.setDevicePixelRatio(devicePixelRatio);
        QPainter painter(&drawn);
        if (mirrored) {
            // Together the two steps turn x into size - x: at size 20 the tip of the back arrow
            // moves from 3 to 17. In the other order the drawing would land outside the pixmap.
            painter.translate(size, 0);
            painter.scale(-1, 1);
        }
        render(painter, icon, color, size);
        return drawn;
    });
}

QIcon IconSet::icon(Icon icon, const QColor& color, Qt::LayoutDirection direction) {
    const bool mirrored = direction == Qt::RightToLeft && shapeOf(icon).mirrors;
    // A first request draws 12 pixmaps, six sizes at two ratios. Each goes through pixmap() under
    // the same name, so icons and single pixmaps use the same cache entries.
    return IconCache::icon(
        nameOf(icon, mirrored), {16, 20, 24, 32, 48, 64}, {1.0, 2.0}, color,
        [icon, color, direction](int size, qreal ratio) { return pixmap(icon, color, size, ratio, direction); });
}

// Fits the icon to the shorter side: a rect 40 by 24 at the origin gives side 24, moved 8 to the
// right. There is no direction to pass, so no mirroring is added here, and nothing is cached.
void IconSet::paint(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color) {
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    render(painter, icon, color, side);
    painter.restore();
}

QPixmap IconSet::ring(const QColor& color, int size, qreal devicePixelRatio, int angle) {
    const int device = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // An eighth of the size, but at least 1.5: 3 at size 24, 1.5 at size 8.
    const double w = std::max(1.5, size / 8.0);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap));
    // Insetting by the full line width keeps the outer half of the stroke inside the pixmap. The
    // arc covers 270 degrees and leaves a gap of 90; the minus sign makes a growing angle turn it
    // clockwise, as Qt counts the other way.
    p.drawArc(QRectF(0, 0, size, size).adjusted(w, w, -w, -w), -angle * 16, 270 * 16);
    return pixmap;
}

// Draws onto a scratch image because reading and drawing are one pass; only the result of render()
// matters.
bool IconSet::wellFormed(Icon icon) {
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    return render(painter, icon, Qt::black, 24);
}

}  // namespace corvel
