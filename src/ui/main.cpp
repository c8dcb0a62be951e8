#include <memory>

#include "app/application.h"
#include "ui/about.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  sw::SelectPlatformForEnvironment();
  sw::SilenceEnvironmentNotes();
  sw::TApplication app(argc, argv);
  sw::TfrmAbout splash;  // stays, hidden, until the program ends
  splash.ShowAsSplash();
  auto form = std::make_unique<sw::TForm1>();
  sw::CloseOnTermination(form.get());
  form->show();
  const int status = app.exec();
  const int exitCode = form->ExitCode();
  form.reset();  // the exit sequence saves the settings
  return status != 0 ? status : exitCode;
}
