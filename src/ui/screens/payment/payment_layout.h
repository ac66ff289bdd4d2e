#pragma once

#include <vector>

namespace corvel {

// How the payment screen shares a short or narrow window (a large zoom, a small screen), without widgets: every
// payment line with its method and amount, the keypad and Validate stay in view; what the cashier can do without
// gives way first. Sizes are in pixels.
class PaymentLayout {
public:
    // The three columns across the window: the methods, the summary (the figures read aloud and the payment
    // lines), the keys.
    struct Columns {
        int window = 0;
        int rules = 0;  // the rules between the columns
        int summaryWanted = 0;
        int methodsWanted = 0;
        int methodsLeast = 0;         // its longest name with its icon
        int methodsLeastNoIcons = 0;  // the same without the icons
        int methodsLeastNoHints = 0;  // without the icons nor the function keys' hints; 0 where they have none
        int actionsWanted = 0;
        int actionsLeast = 0;  // its widest row: the keypad's least width, a key's whole text
        int marginsGiven = 0;  // what the three columns' margins give back when they tighten
    };
    struct ColumnWidths {
        int methods = 0;
        int actions = 0;
        bool methodIcons = true;
        bool methodHints = true;
        bool tightMargins = false;
        int over = 0;  // what the summary still lacks, 0 when it has its room
    };
    // The methods give way first (down to their names without icons), then the keys' column, then the methods'
    // function keys' hints (their tooltips and the shortcuts' list keep them), then the columns' margins (a small
    // screen at a large zoom), before the summary's figures go under their names.
    static ColumnWidths columns(const Columns& in);

    // The summary column, top to bottom: what stays (the due, the remaining and the change, the rules) and the
    // lines, which ask for their whole height; the key hint, then the cash-rounding note give way. The paid row (the
    // sum of the lines shown just above it) gives way last, and only where every line then shows whole or there is
    // one line: a split whose lines scroll keeps its sum in view, which the cashier checks before validating.
    struct Summary {
        int room = 0;
        int kept = 0;
        int keptCompact = 0;  // the same with the due's and the change's names at the other rows' size; 0: none
        int lines = 0;
        int lineCount = 0;
        int tallestLine = 0;      // the tallest payment line, with the terminal's note under it
        int tallestLineBare = 0;  // the same line without its note
        int keyHint = 0;
        int roundingNote = 0;
        int paid = 0;
        int remainingAtZero = 0;  // the remaining row where it reads zero beside a change due; 0: it has a figure
        int spacing = 0;
    };
    struct SummaryParts {
        bool keyHint = true;
        bool roundingNote = true;
        bool paid = true;
        // The remaining row at zero, beside the change due, gives way before the paid row: the paid row sums lines
        // that scroll, the change already says nothing remains.
        bool remaining = true;
        // The due's and the change's names at the other rows' size (their figures keep theirs), after the key hint
        // and the rounding note, before the paid row.
        bool compactNames = false;
        // The terminal's notes under the lines (sent at validation, accepted) give way last, where the list cannot
        // hold its tallest line whole with them: the line's method and amount are what the cashier checks.
        bool lineNotes = true;
    };
    static SummaryParts summary(const Summary& in);

    // The keys' column above Validate: the keypad (its rows of keys between their least and their wanted height)
    // and, giving way in this order, the invoice help, the amount's caption, the quick-cash keys (the keypad takes
    // any amount) and the pro-forma key (Ctrl+R and the cart's menu print it too).
    struct Actions {
        int room = 0;
        int spacing = 0;
        int keyRows = 5;
        int keySpacing = 0;
        int keyWanted = 0;
        int keyLeast = 0;
        std::vector<int> parts;  // heights in the order they give way; 0 for a part not shown
    };
    struct ActionParts {
        std::vector<bool> shown;
        int keyHeight = 0;
    };
    static ActionParts actions(const Actions& in);

    // The payment lines' list shows whole lines only, so that no amount is read half cut: its view begins at a
    // line's top (the one nearest the scroll value) and ends under the last line it holds whole, the room below
    // left blank (clip). The selected line (-1: none) is always one of them, and no room is left blank at the end
    // of the list while a line above it could show.
    struct LinesWindow {
        int value = 0;  // the scroll value: the top of the first line in view
        int clip = 0;   // what the view gives up at its bottom
        bool operator==(const LinesWindow&) const = default;
    };
    static LinesWindow linesWindow(const std::vector<int>& heights, int spacing, int room, int value, int selected);

    // The height of each method key: the wanted one where the column holds them all, else their least (their name
    // and a fingertip) rather than lie over each other, which leaves the room above the notices' place to a long
    // notice.
    static int methodKeyHeight(int room, int count, int spacing, int wanted, int least);

    // The least height of a payment key at a zoom: never below the key at 100 % (wantedAtOneHundred), so that
    // zooming in never makes a key smaller, nor below the zoomed floor of a shrinking key.
    static int keyLeast(int wantedAtOneHundred, int zoomedFloor, int wanted);
};

}  // namespace corvel
