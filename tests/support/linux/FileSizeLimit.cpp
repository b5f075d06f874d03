/*
 * Lowers the process's file size limit for the life of an object and puts back both the limit and
 * the signal handler afterwards.
 */
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace orvel::test {

// A write beyond RLIMIT_FSIZE fails with EFBIG once SIGXFSZ is ignored.
struct FileSizeLimit::Saved {
  rlimit Limit{};
  void (*Handler)(int) = nullptr;
};

bool FileSizeLimit::Supported() { return true; }

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) : saved_(std::make_unique<Saved>()) {
  saved_->Handler = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &saved_->Limit);
  rlimit limit = saved_->Limit;
  // Only the soft limit moves; with the hard limit untouched, the destructor may raise it again
  // without privileges.
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "cannot limit the file size";
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_->Limit);
  // Put back after the limit, so that no write meets the lowered limit with the old handler in
  // force.
  std::signal(SIGXFSZ, saved_->Handler);
}

}  // namespace orvel::test
