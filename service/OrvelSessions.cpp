#include "service/OrvelSessions.h"

namespace orvel {

TSessions::TSessions(TSessionSettings settings)
    : settings_(std::move(settings)),
      pool_(std::make_unique<TSessionList>(settings_.PoolSize, settings_)) {}

TSessions::~TSessions() = default;

void TSessions::Add(TConnection* connection, const TIniFile& configuration) {
  connection->SetOwnerContext(nullptr);
  TSession* session = pool_->Acquire(connection, *this, configuration);
  connection->SetOwnerContext(session);
}

TSession* TSessions::Find(const TConnection* connection) {
  return pool_->ServingSession(*connection, Carried(*connection));
}

void TSessions::Remove(TConnection* connection, TSessionEnding ending) {
  TSession* session = Carried(*connection);
  connection->SetOwnerContext(nullptr);
  pool_->ReleaseConnection(*connection, session, ending);
}

void TSessions::RemoveUse(TSession* session, std::uint64_t generation, TSessionEnding ending) {
  pool_->ReleaseUse(session, generation, ending);
}

}  // namespace orvel
