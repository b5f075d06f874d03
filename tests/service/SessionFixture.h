#pragma once
// Drives the service module's connection handlers with fake connections in
// a temporary program directory, and reads back what they recorded.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "platform/EventLoop.h"
#include "service/OrvelServer.h"
#include "service/ZezUtils.h"
#include "tests/support/LoopbackClient.h"
#include "tests/service/ServiceFakes.h"
#include "tests/support/TempDir.h"

namespace orvel::test {

class SessionFixture : public ::testing::Test {
 protected:
  SessionFixture() {
    WriteIni("CreateLog=1\n");
    settings.ProgramFileName = dir.File("OrvelServerService");
    settings.Clock = &clock;
    settings.ListenerThreads = 1;
    module = std::make_unique<TOrvelTCPServer>(loop, settings);
  }
  ~SessionFixture() override { module.reset(); }

  void WriteIni(const std::string& body) { WriteAll(dir.File("OrvelServerService.ini"), "[Communication]\n" + body); }

  void Execute(FakeConnection& connection, std::string chunk) {
    connection.Receive(std::move(chunk));
    module->TCPServerExecute(connection);
  }

  // One whole connection to port that sends bytes in one chunk.
  void RecordConnection(std::uint16_t port, const std::string& bytes) {
    FakeConnection connection("10.0.0.7", 1025, port);
    module->TCPServerConnect(connection);
    Execute(connection, bytes);
    module->TCPServerDisconnect(connection);
  }

  std::string PortFile(std::uint16_t port, const char* extension) const {
    return dir.File(PadNumber(port, 5, '0') + extension);
  }
  std::string Printout(std::uint16_t port) const { return ReadIfExists(PortFile(port, ".mon")); }

  // The event log with every time stamp prefix checked and removed, and the
  // identifiers of the given connection shown as "[ID]".
  std::string Events(std::uint16_t port, const platform::TcpConnection* connection = nullptr) const {
    const std::string raw = ReadIfExists(PortFile(port, ".log"));
    std::string text = std::regex_replace(raw, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\]: )"), "");
    if (connection != nullptr) {
      text = std::regex_replace(text, std::regex("\\[" + IdentifierOf(connection) + "\\]"), "[ID]");
    }
    return text;
  }

  static std::string IdentifierOf(const platform::TcpConnection* connection) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(connection));
    return digits;
  }

  TempDir dir;
  FakeClock clock;
  platform::EventLoop loop;
  TServiceSettings settings;
  std::unique_ptr<TOrvelTCPServer> module;
};

}  // namespace orvel::test
