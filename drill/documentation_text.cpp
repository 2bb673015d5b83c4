/*
 * Builds the wording of the documentation pages and hands out one shared, read-only copy. The
 * first call to documentationText() runs makeText(), which fills the headings and the four blocks;
 * later calls return the same object. Each line carries its own left margin and spacing, so
 * whoever prints it has no layout to work out. The default file name is spelled out in the text
 * here, so a change to DefaultFile does not reach it.
 */
#include "drill/documentation_text.h"

#include "drill/version.h"

namespace drill {

namespace {

// The line naming the default file, put together from its pieces as the old
// program printed it: the quotes are character 34 between them.
std::string defaultFileLine() {
    const char quote = 34;
    // Starting from a std::string makes each + append text or one character. On a bare literal, +
    // quote would move a pointer by 34 instead.
    return std::string("         defaults  when  creating or reading the file  ") + quote +
           "TALO.DTA" + quote + "  for";
}

DocumentationText makeText() {
    DocumentationText t;
    // The blanks place the heading at column 31 and the subheading at column 34.
    t.heading = std::string(30, ' ') + "MNEMOVAR DOCUMENTATION";
    t.subheading = std::string(33, ' ') + "Version " + Version;
    // Doubled blanks between words are part of the layout: they stretch a full line such as the
    // first to end at column 70, after a margin of nine. Rewording a line means spacing it out
    // again by hand.
    t.blocks[0] = {
        "         MNEMOVAR  began  as a study aid for a schoolchild with a test ",
        "         coming  up.  It  was then extended to write its questions and ",
        "         answers  to a file on disk and read them back in later, ready ",
        "         for the next practice.",
    };
    t.blocks[1] = {
        "         It will take any kind of question at all, on any subject. You ",
        "         get  3  tries  to  come up with the correct answer; after the ",
        "         third  miss it shows you the correct answer, so that you will ",
        "         know  it  next  time.  It  also serves for making up your own ",
        "         trivia  questions  and  answers,  to play as a game with your ",
        "         family and friends. You can create as many different files of ",
        "         questions and answers as you wish: one for each subject, each ",
        "         test,  or  each  player  in  the  house. It takes care of the ",
        defaultFileLine(),
        "         anyone who only ever has one file, or who does not want to be ",
        "         bothered with file names: press ENTER when asked for a name.",
    };
    // The first line starts beside the continue prompt; it wraps just before "used".
    t.blocks[2] = {
        "         At  home  we have used it as a spelling tutor: a parent types ",
        "         in  the  definition  of a word as the question, and the child ",
        "         must  type  the word, spelled correctly. It has been a prompt ",
        "         for learning history facts and dates, and it runs a TV trivia ",
        "         game we made up ourselves, with its own data file.",
    };
    // Indexes count from 0, so this is block 4, the second one on page 2.
    t.blocks[3] = {
        "         A  sample  file  called  TALO.DTA  comes with the program. It ",
        "         holds  three  simple  history  questions, for you to try as a ",
        "         demonstration:  choose  2  at the menu, then just press ENTER ",
        "         for the file name. Be careful: if you save your own questions ",
        "         under  the  default name, they overwrite that sample file and ",
        "         its questions are gone. Save them under a different file name ",
        "         instead, and the sample stays intact.",
    };
    return t;
}

}  // namespace

const DocumentationText& documentationText() {
    // Built on first use, so it does not depend on the order in which globals are initialised. The
    // reference stays valid until the program exits.
    static const DocumentationText text = makeText();
    return text;
}

}  // namespace drill
