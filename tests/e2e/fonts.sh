# Sourced. pin_sans_serif FOLDER: writes a fontconfig file into FOLDER that makes the
# generic sans-serif family DejaVu Sans whatever other fonts the machine has, and points
# FONTCONFIG_FILE at it. Tests and benchmarks that click at places in the ribbon need
# the layout of one known font. The file goes into the run's own folder, which the
# users the tests start can read.
pin_sans_serif() {
  cat >"$1/fonts.conf" <<'FONTS'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <alias binding="strong"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>Sans</family><prefer><family>DejaVu Sans</family></prefer></alias>
</fontconfig>
FONTS
  export FONTCONFIG_FILE="$1/fonts.conf"
}
