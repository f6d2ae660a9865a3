// SPDX-License-Identifier: Apache-2.0
#pragma once
// Sending the snapshot to the analysis service: the operator's confirmation,
// the POST of the gzip-compressed bytes and the service's verdict.
#include <iosfwd>
#include <string>

#include "base/error.hpp"
#include "upload/answer.hpp"

namespace upload {

// Writes the prompt, reads one line and returns true when it reads "y" or
// "yes", in any case and with blanks around. The end of the input is a no.
bool confirm(const std::string& prompt, std::istream& in, std::ostream& out);

// POSTs the bytes, gzip-compressed, to server (trailing "/" removed) +
// "/api/v1/snapshots" and returns the service's answer to a 201. Any other
// status fails with "<status>: <error>" when the answer carries an error, else
// with "server returned <status>".
base::Expected<UploadResponse> uploadSnapshot(const std::string& server, const std::string& bytes);

// The upload step of a run: asks unless yes (the prompt and the answer on
// out and in), uploads and prints the score lines on out. A declined upload
// prints "Not uploaded." and is no error; a failed one returns its error.
// The snapshot file is never touched.
base::Expected<void> uploadStep(const std::string& server, const std::string& body, bool yes, const std::string& email,
                                std::istream& in, std::ostream& out);

}  // namespace upload
