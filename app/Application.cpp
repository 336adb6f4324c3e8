#include "app/Application.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QWidget>
#include <exception>

#include "app/ErrorBox.h"
#include "platform/Failure.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(TitleFromProgramFile(QFileInfo(applicationFilePath()).fileName()));
    setQuitOnLastWindowClosed(false);
    if (LoadToolkitTranslation(toolkit_, QLocale())) installTranslator(&toolkit_);
}

bool LoadToolkitTranslation(QTranslator& translator, const QLocale& locale) {
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Overtaken&) {
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        emit CommandFailed();
        return true;
    } catch (const std::exception& failure) {
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        emit CommandFailed();
        ShowErrorBox(QString::fromUtf8(failure.what()));
        return true;
    }
}

QString TitleFromProgramFile(const QString& fileName) {
    QString title = fileName.section(QLatin1Char('.'), 0, 0);
    if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
    return title;
}

}  // namespace app
