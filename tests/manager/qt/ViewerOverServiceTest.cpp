// The viewer over what the real service wrote: the job index the service
// keeps beside a printout lists each connection, marks a job sent twice, and
// a saved job holds that connection's bytes as the printout recorded them.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTableView>

#include "manager/qt/OrvelServerLogViewer.h"
#include "tests/manager/qt/QtTestSupport.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempDir.h"
#include "tests/system/ServiceProcess.h"

namespace orvel::test {
namespace {

std::string JobLines(const std::string& index) {
  std::string lines;
  for (std::size_t start = 0; start < index.size();) {
    const std::size_t end = index.find('\n', start);
    if (end == std::string::npos) break;
    if (index[start] != '#') lines += index.substr(start, end + 1 - start);
    start = end + 1;
  }
  return lines;
}

TEST(ViewerOverService, ListsTheJobsTheServiceIndexedMarksTheResentOneAndSavesItsBytes) {
  TempDir dir;
  TempDir settings;
  const std::uint16_t port = FindFreePortRange(1);
  WriteAll(dir.File("OrvelServerService.ini"),
           "[Communication]\nPortMin=" + std::to_string(port) + "\nPortMax=" + std::to_string(port) + "\n");
  ServiceProcess service(dir.Path().string());
  service.Start();
  ASSERT_TRUE(service.WaitUntilListening(port)) << service.Errors();

  const std::string sent[] = {"INVOICE 1\nqty 2\n", "LABEL\n", "INVOICE 1\nqty 2\n"};
  std::uint16_t peerPorts[3] = {};
  char name[16];
  std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(port));
  const std::string printout = dir.File(std::string(name) + ".mon");
  const std::string index = dir.File(std::string(name) + ".jobs");
  for (int job = 0; job < 3; ++job) {
    LoopbackPeer peer(port);
    peerPorts[job] = peer.LocalPort();
    peer.Send(sent[job]);
    peer.Close();
    // One line per connection once the service has ended it.
    ASSERT_TRUE(WaitUntil([&] {
      const std::string lines = JobLines(ReadIfExists(index));
      return static_cast<int>(std::count(lines.begin(), lines.end(), '\n')) == job + 1;
    })) << ReadIfExists(index) << service.Errors();
  }

  TTCPServerLogViewer viewer({dir.Path().string() + "/", settings.File("viewer.INI")});
  viewer.Logic().Open("*.mon");
  const auto found = viewer.Logs->findItems(QString::fromStdString(std::string(name) + ".mon"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  viewer.Logs->setCurrentItem(found.front());
  const QAbstractItemModel& jobs = *viewer.Jobs->model();
  ASSERT_EQ(jobs.rowCount(), 3) << ReadIfExists(index);
  for (int job = 0; job < 3; ++job) {
    const auto cell = [&](int column) { return jobs.index(job, column).data().toString().toStdString(); };
    EXPECT_EQ(cell(1), "127.0.0.1:" + std::to_string(peerPorts[job]));
    EXPECT_EQ(cell(2), std::to_string(sent[job].size()));
    EXPECT_EQ(cell(3), "closed");
    EXPECT_EQ(cell(4), job == 2 ? "= 1" : "");
  }

  // The saved job is the third connection's bytes as sent, though the
  // printout holds each received chunk as one record, its line feeds made
  // CR LF.
  viewer.Jobs->setCurrentIndex(jobs.index(2, 0));
  const std::string target = settings.File("job3.prn");
  WhenModalWindowOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(ChooseFile(*dialog, target));
  });
  QTest::mouseClick(viewer.SaveJob, Qt::LeftButton);
  EXPECT_EQ(ReadAll(target), sent[2]);
  EXPECT_EQ(jobs.index(2, 5).data().toString().toStdString(), "yes");
  EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
}  // namespace orvel::test
