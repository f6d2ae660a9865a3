#pragma once
// Sending the snapshot to the analysis service: the operator's confirmation,
// the POST of the gzip-compressed bytes and the service's verdict.
#include <iosfwd>
#include <string>

#include "base/error.hpp"
#include "cmd/upload_answer.hpp"

namespace cmd {

// Writes the prompt, reads one line and returns true when it reads "y" or
// "yes", in any case and with blanks around. The end of the input is a no.
bool confirm(const std::string& prompt, std::istream& in, std::ostream& out);

// POSTs the bytes, gzip-compressed, to server (trailing "/" removed) +
// "/api/v1/snapshots" and returns the service's answer to a 201. Any other
// status fails with "<status>: <error>" when the answer carries an error, else
// with "server returned <status>".
base::Expected<uploadResponse> uploadSnapshot(const std::string& server, const std::string& bytes);

// The upload step of a run: asks unless yes, uploads and prints the score
// lines on standard output; a failure is fatal. The snapshot file is never touched.
void uploadStep(const std::string& server, const std::string& body, bool yes, const std::string& email);

}  // namespace cmd
