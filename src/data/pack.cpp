#include "data/pack.h"

#include "app/program.h"

namespace zolk {

namespace {
int32_t lookup_none(Program&, pc::FarPtr, pc::FarPtr) { return -1; }
}  // namespace

int pack_open(Program&, std::string_view) { return 0; }

int32_t pack_resolve(Program& p, pc::FarPtr path, pc::FarPtr out) { return lookup_none(p, path, out); }

}  // namespace zolk
