# The package's guide for admins: the pages of docs/ on installing,
# configuring, running and troubleshooting a kiosk, whole and in the order
# given; the measurements, Windows and the developers' page are left out.
# Each page's headings go one level down beneath the guide's title, and links
# between the pages become links within the guide. A page that is missing or
# does not start with its title ("# ...") fails the build, so that the guide
# cannot lose one unnoticed.
# Usage: awk -f admin-guide.awk installing.md configuration.md operations.md troubleshooting.md > admin-guide.md

# GitHub's anchor of an ASCII title: lower case, punctuation dropped, blanks as "-".
function anchor(title) {
    title = tolower(title)
    gsub(/[^a-z0-9 _-]/, "", title)
    gsub(/ /, "-", title)
    return title
}

# Literal, not a regular expression: page names hold dots.
function replaceAll(text, from, to,    out, at) {
    out = ""
    while ((at = index(text, from)) > 0) {
        out = out substr(text, 1, at - 1) to
        text = substr(text, at + length(from))
    }
    return out text
}

BEGIN {
    if (ARGC < 2) {
        print "admin-guide.awk: no pages given" > "/dev/stderr"
        failed = 1
        exit
    }
    for (i = 1; i < ARGC; i++) {
        first = ""
        if ((getline first < ARGV[i]) <= 0 || first !~ /^# /) {
            print "admin-guide.awk: " ARGV[i] " is missing or does not start with its title" > "/dev/stderr"
            failed = 1
            exit
        }
        close(ARGV[i])
        name = ARGV[i]
        sub(/.*\//, "", name)
        pages[++count] = name
        titleAnchor[name] = anchor(substr(first, 3))
    }
    print "# Zentory Price Checker: installing, configuring and running a kiosk"
    print ""
    print "The project's pages for whoever installs and runs a kiosk, one after the other."
    print "The programs and the settings files have manual pages: velmar-price-checker(8),"
    print "velmar-price-checker(5), price-lookup(1), price-snapshot(1). Links to the other"
    print "pages (windows.md, performance.md, development.md) and to the pictures"
    print "(screenshots/) point into the docs/ folder of the project's source tree."
}
FNR == 1 { fenced = 0; print "" }
/^```/ { fenced = !fenced }
!fenced && /^#/ { $0 = "#" $0 }
{
    line = $0
    for (i = 1; i <= count; i++) {
        line = replaceAll(line, "](" pages[i] "#", "](#")
        line = replaceAll(line, "](" pages[i] ")", "](#" titleAnchor[pages[i]] ")")
    }
    print line
}
END { exit failed }
