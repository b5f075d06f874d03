// The manager program: one main window until the operator closes it.

#include <QApplication>
#include <QIcon>

#include "manager/qt/OrvelServerServiceManagerForm.h"
#include "manager/WaitClock.h"
#include "platform/ProgramFile.h"
#include "platform/ServiceControl.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  application.setWindowIcon(QIcon(orvel::ProgramIconPixmap()));
  const std::string programDirectory = orvel::platform::DirectoryOf(orvel::platform::ProgramFileName());
  const auto services = orvel::platform::CreateSystemServiceControl();
  orvel::TSystemWaitClock clock;
  orvel::TTCPServerServiceManager TCPServerServiceManager(*services, clock, programDirectory);
  TCPServerServiceManager.show();
  return QApplication::exec();
}
