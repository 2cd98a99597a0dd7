// The baseline of the window benchmark: an empty Qt window process that says
// when it has painted its first frame.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {
class EmptyWindow : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Paint && !_painted) {
            _painted = true;
            std::puts("first frame painted");
            std::fflush(stdout);
        }
        return QWidget::event(e);
    }

private:
    bool _painted = false;
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    EmptyWindow window;
    window.resize(1440, 1024);
    window.show();
    return app.exec();
}
