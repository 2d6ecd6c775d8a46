# The package's guide for admins: the README's sections on installing,
# configuring, running and troubleshooting a kiosk, each with everything
# beneath it, in the README's order; the measurements, Windows and the
# developers' notes are left out. A section named here that the README lacks
# fails the build, so that the guide cannot lose one unnoticed.
# Usage: awk -f admin-guide.awk README.md > admin-guide.md
BEGIN {
    n = split("Pointing a kiosk at the shop's server\n" \
              "Installing a kiosk\n" \
              "`price-lookup`: does this kiosk reach the catalogue, and what would a code show?\n" \
              "The kiosk's log\n" \
              "Operations\n" \
              "Troubleshooting\n" \
              "Choices a shop may notice\n" \
              "A shopper always gets an answer\n" \
              "When the network or the server fails\n" \
              "Indexes for `barcode_first`", titles, "\n")
    for (i = 1; i <= n; i++)
        wanted[titles[i]] = 1
    print "# Zentory Price Checker: installing, configuring and running a kiosk"
    print ""
    print "The sections of the project's README for whoever installs and runs a kiosk."
    print "The programs and the settings files have manual pages: velmar-price-checker(8),"
    print "velmar-price-checker(5), price-lookup(1), price-snapshot(1). The pictures it"
    print "links to (docs/screenshots/) are in the project's source tree."
}
/^```/ { fenced = !fenced }
!fenced && /^#+ / {
    level = index($0, " ") - 1
    title = substr($0, level + 2)
    if (printing && level <= printingLevel)
        printing = 0
    if (!printing && (title in wanted)) {
        printing = 1
        printingLevel = level
        found[title] = 1
        print ""
    }
}
printing { print }
END {
    for (title in wanted)
        if (!(title in found)) {
            print "admin-guide.awk: the README has no section \"" title "\"" > "/dev/stderr"
            missing = 1
        }
    exit missing
}
