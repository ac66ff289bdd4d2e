#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvel::test {

// An Xvfb server of two X screens (the till's and the customer's monitor) on a free display number, and the real
// input and screen capture on it: xdotool sends mouse and key events through the X server, ImageMagick's import
// captures a screen.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool started() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    QString display() const { return QStringLiteral(":%1").arg(m_number); }

    void click(int x, int y) const;
    // Turns the mouse wheel over (x, y): positive steps scroll down.
    void wheel(int x, int y, int steps) const;
    // A finger's swipe: pressed at (x, y), moved by dy in steps, released.
    void drag(int x, int y, int dy) const;
    void type(const QString& text, int delayMs) const;
    void key(const QString& keys) const;
    // Resizes the visible window of that title on the first screen, as a cashier dragging its corner would.
    void resizeWindow(const QString& title, int width, int height) const;
    bool capture(const QString& path, int screen) const;

private:
    bool run(const QString& program, const QStringList& arguments) const;

    // One start of the server; false when it ended before listening, so that another start may do better.
    bool startServer();

    int m_number = 0;
    QProcess m_server;
    QString m_error;
};

}  // namespace corvel::test
