#include "app/WindowSet.h"

#include "about/Unit4.h"
#include "app/SkinCursor.h"
#include "desktop/FileDrops.h"
#include "player/Unit1.h"
#include "playlist/Unit3.h"
#include "settings/Unit5.h"
#include "video/Unit2.h"
#include "video/VideoPanel.h"

namespace app {

void CreateWindowSet(std::unique_ptr<media::MediaDevice> device) {
    // The main window owns the others: they share its taskbar entry and go with it.
    new TForm1(std::move(device));
    new TForm2(Form1, Form1->MediaPlayer1.get());
    Form1->MediaPlayer1->SetDisplay(Form2->Panel1);
    new TForm3(Form1);
    Form1->RecordOpenedFile = [](const QString& name) { Form3->RecordOpenedFile(name); };
    Form1->RecordOpenedFiles = [](const QStringList& names) { Form3->RecordOpenedFiles(names); };
    Form1->PlaylistWindow = Form3;
    Form3->PlayChosenFile = [](const QString& name) { Form1->PlayChosenFile(name); };
    new TForm4(Form1);
    new TForm5(Form1);
    for (QWidget* window : std::initializer_list<QWidget*>{Form1, Form2, Form3, Form4, Form5})
        desktop::AcceptFileDrops(window, *Form1);
}

void DestroyWindowSet() {
    if (!Form1) return;
    Form1->MediaPlayer1->SetDisplay(nullptr);
    // The other windows are owned by the main window and go with it.
    delete Form1;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form5 = nullptr;
    ReleaseSkinCursor();
}

}  // namespace app
