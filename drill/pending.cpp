#include "drill/operations.h"
#include "runtime/errors.h"

// Operations whose screens are not built yet end the run with a clear error.
namespace drill {

namespace {
[[noreturn]] void notBuilt(const char* what) {
    throw rt::RuntimeError(rt::err::IllegalFunctionCall,
                           std::string("Not available in this build: ") + what);
}
}  // namespace

void loadQuestionFile(rt::Runtime&, PairStore&) { notBuilt("loading a question file"); }
void saveQuestionFile(rt::Runtime&, PairStore&) { notBuilt("saving a question file"); }
void printPairs(rt::Runtime&, const PairStore&) { notBuilt("printing"); }
void showDocumentation(rt::Runtime&) { notBuilt("the documentation"); }
// The title screen is not drawn yet; the program starts at the menu.
void titleScreen(rt::Runtime&) {}

}  // namespace drill
