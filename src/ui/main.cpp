#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/file_name.h"
#include "app/ini_file.h"
#include "app/memory_tuning.h"
#include "app/start_options.h"
#include "ui/about.h"
#include "ui/artwork.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  sw::TuneMemory();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const auto status = sw::AnswerInformationRequest(arguments, std::cout)) return *status;
  // A window on the offscreen platform would wait for a user who can never see it.
  if (sw::SelectPlatformForEnvironment() && !sw::IsUnattendedRun(arguments)) {
    std::fputs(sw::NoDisplayHint().c_str(), stderr);
    return sw::kExitNoDisplay;
  }
  sw::CatchTerminationSignals();
  sw::SilenceEnvironmentNotes();
  sw::TApplication app(argc, argv);
  sw::TApplication::setDesktopFileName(SHRINKWELL_APP_ID);
  QIcon icon;
  for (const int size : {16, 32, 64, 256}) icon.addPixmap(QPixmap::fromImage(sw::MakeIcon(size)));
  sw::TApplication::setWindowIcon(icon);
  sw::TfrmAbout splash;  // stays, hidden, until the program ends
  splash.ShowAsSplash();
  // Qt decodes the command line as text; file names are bytes, so the window gets them as
  // they were typed.
  QStringList commandLine;
  for (int i = 0; i < argc; ++i) commandLine << sw::FileNameFromBytes(argv[i]);
  auto form = std::make_unique<sw::TForm1>(commandLine);
  sw::CloseOnTermination(form.get());
  form->show();
  const int status = app.exec();
  const int exitCode = form->ExitCode();
  form.reset();  // the exit sequence saves the settings
  if (status != 0) return status;
  // Settings that could not be saved are a failure, and a script must be able to see it.
  return sw::TIniFile::AnyWriteFailed() ? 1 : exitCode;
}
