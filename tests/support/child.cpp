// SPDX-License-Identifier: Apache-2.0
#include "support/child.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace testsupport {
namespace {

std::string slurp(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace

ChildResult runChild(const std::function<void()>& fn, const std::string& input) {
  ChildResult r;
  int in[2];
  if (pipe(in) != 0) {
    ADD_FAILURE() << "pipe failed";
    return r;
  }
  // Inputs are short: the pipe holds them without a reader.
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) ADD_FAILURE() << "write failed";
  close(in[1]);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::cout.flush();
  std::fflush(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    fn();
    std::cout.flush();
    std::fflush(nullptr);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(out);
  r.err = slurp(err);
  char buf[4096];
  for (ssize_t n; (n = read(in[0], buf, sizeof buf)) > 0;) r.unread.append(buf, static_cast<std::size_t>(n));
  close(in[0]);
  return r;
}

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildResult runProgramAt(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& dir, const std::string& input) {
  // Everything is prepared before the fork: the child only changes directory and executes.
  std::vector<std::string> argTexts = {path};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = env;
  std::vector<char*> argv = pointers(argTexts);
  std::vector<char*> envp = pointers(envTexts);
  return runChild(
      [&] {
        if (chdir(dir.c_str()) == 0) execve(argv[0], argv.data(), envp.data());
        std::perror(dir.c_str());
        _exit(127);
      },
      input);
}

ChildResult runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& dir, const std::string& input) {
  return runProgramAt(OSTREL_BINARY, args, env, dir, input);
}

}  // namespace testsupport
