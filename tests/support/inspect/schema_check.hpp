// SPDX-License-Identifier: Apache-2.0
#pragma once
// The JSON Schemas of docs/, as python3-jsonschema applies them.
#include <string>

#include "support/child.hpp"

namespace inspecttest {

inline const std::string kFindingsSchema = std::string(OSTREL_SOURCE_DIR) + "/docs/findings-1.schema.json";

// python3-jsonschema's verdict on document by schema, which may refer to
// the findings schema: "" when it is valid.
inline std::string schemaErrors(const std::string& document, const std::string& schema = kFindingsSchema) {
  static const std::string kValidate =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "findings = json.load(open(sys.argv[2], encoding='utf-8'))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "resolver = jsonschema.RefResolver.from_schema(schema, store={findings['$id']: findings})\n"
      "jsonschema.Draft202012Validator(schema, resolver=resolver).validate(json.loads(sys.stdin.buffer.read()))\n";
  auto r = testsupport::runProgramAt("/usr/bin/python3", {"-c", kValidate, schema, kFindingsSchema}, {}, ".", document);
  return r.status == 0 ? "" : r.err + r.out;
}

}  // namespace inspecttest
