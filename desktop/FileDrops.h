#pragma once
class QWidget;
class MainWindow;

namespace desktop {

// Lets `window` take files dropped on it, as files handed over by the desktop: local
// files and file URIs only; a drop with anything else in it (text, a remote URI) is
// refused, so the pointer shows that it cannot drop there.
void AcceptFileDrops(QWidget* window, MainWindow& player);

}  // namespace desktop
