#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/error_report.h"
#include "base/file_name.h"
#include "base/ini_file.h"
#include "run/memory_tuning.h"
#include "run/run_context.h"
#include "run/run_options.h"
#include "run/start_options.h"
#include "run/unattended_run.h"
#include "ui/about.h"
#include "ui/artwork.h"
#include "ui/main_window.h"
#include "ui/msg_box.h"

int main(int argc, char** argv) {
  sw::TuneMemory();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const auto status = sw::AnswerInformationRequest(arguments, std::cout)) return *status;
  // A bad option ends the program before anything is read or written.
  const sw::ParsedArguments parsed = sw::ParseArguments(arguments);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "shrinkwell: %s\nSee shrinkwell --help.\n", parsed.error.c_str());
    return sw::kExitUsage;
  }
  const bool unattended = sw::IsUnattended(parsed);
  // A window on the offscreen platform would wait for a user who can never see it.
  const bool headless = sw::SelectPlatformForEnvironment();
  if (headless && !unattended) {
    std::fputs(sw::NoDisplayHint().c_str(), stderr);
    return sw::kExitNoDisplay;
  }
  sw::CatchTerminationSignals();
  sw::SilenceEnvironmentNotes();
  if (unattended) {
    // No window: the application only for fonts (text on pictures) and, with a display, the
    // question about an existing file, which is the one window such a run may show.
    QApplication app(argc, argv);
    std::unique_ptr<sw::TfrmMsgBox> question;
    std::vector<std::string> notes;
    sw::RunContext context = sw::StartContext(parsed.params, &notes);
    for (const std::string& note : notes) std::fprintf(stderr, "%s\n", sw::OneLine(note).c_str());
    sw::TDestinationPolicy::Asker ask;
    // Nobody can answer a window on the offscreen platform, whoever chose it.
    if (!sw::Headless()) {
      ask = [&question, &context](const QString& path) {
        if (!question) question = std::make_unique<sw::TfrmMsgBox>();
        return sw::AskFileExists(*question, context.texts, path);
      };
    }
    return sw::RunUnattended(parsed, context, ask);
  }
  sw::TApplication app(argc, argv);
  sw::TApplication::setDesktopFileName(SHRINKWELL_APP_ID);
  QIcon icon;
  for (const int size : {16, 32, 64, 256}) icon.addPixmap(QPixmap::fromImage(sw::MakeIcon(size)));
  sw::TApplication::setWindowIcon(icon);
  sw::TfrmAbout splash;  // stays, hidden, until the program ends
  splash.ShowAsSplash();  // until the main window is on the screen
  // Qt decodes the command line as text; file names are bytes, so the window gets them as
  // they were typed.
  QStringList commandLine;
  for (int i = 0; i < argc; ++i) commandLine << sw::FileNameFromBytes(argv[i]);
  auto form = std::make_unique<sw::TForm1>(commandLine);
  sw::CloseOnTermination(form.get());
  splash.HideWhenShown(*form);
  form->show();
  const int status = app.exec();
  form.reset();  // the exit sequence saves the settings
  if (status != 0) return status;
  // Settings that could not be saved are a failure, and a script must be able to see it.
  return sw::SettingsLostInSession() ? 1 : 0;
}
