#pragma once
// A question file of numbered pairs and the keys that answer its drill in one
// paste, for the tests and the benchmark that paste through a drill.
#include <string>

namespace testing_support {

inline std::string pasteQuestion(int k) { return "QUESTION NUMBER " + std::to_string(k) + " OF THE DRILL"; }
inline std::string pasteAnswer(int k) { return "answer" + std::to_string(k); }

// Pairs 1 to n as a .DTA file.
inline std::string numberedQuestionFile(int n) {
    std::string file;
    for (int k = 1; k <= n; ++k) file += pasteQuestion(k) + "\r\n" + pasteAnswer(k) + "\r\n";
    return file;
}

// The replies to pairs `from` to `to`, each followed by the key that leaves
// "GREAT....YOU GOT IT !".
inline std::string pastedAnswers(int from, int to) {
    std::string keys;
    for (int k = from; k <= to; ++k) keys += pasteAnswer(k) + "\r ";
    return keys;
}

}  // namespace testing_support
