#!/usr/bin/env bash
# The Windows Installer package as an administrator uses it, under Wine in a
# prefix of its own whose session runs in the Polish locale (ANSI code page
# 1250), so that the service runs from a folder named with Polish letters:
# a quiet install into that folder registers and starts the service, which
# records a printout, and makes the shortcut and the Apps & features entry;
# a package of a higher version replaces it, keeping the edited
# configuration, the printouts and the archive, and starts the service again;
# the uninstall removes the programs and the registration and keeps the data.
# The package's tables that Wine does not act on are read with msiinfo.
# Usage: msi-test.sh OrvelServer-VERSION-x64.msi WORK_DIR
set -uo pipefail
msi=$(realpath "$1")
mkdir -p "$2"
root=$(realpath "$2")
source "$(dirname "$0")/../../scripts/lib/common.sh"
source "$ORVEL_ROOT/scripts/lib/wine.sh"
source "$ORVEL_ROOT/scripts/lib/msi.sh"
source "$ORVEL_ROOT/tests/lib/test-common.sh"
command -v wine >/dev/null || skip "wine is not installed"
command -v msiinfo >/dev/null && command -v wixl >/dev/null || skip "msitools and wixl are not installed"

# The session's programs take the Polish locale, made with localedef where
# the system lacks it; Wine makes no menu entries of the host's.
if ! locale -a 2>/dev/null | grep -qix 'pl_PL\.utf-\?8'; then
  if [ ! -d "$root/locale/pl_PL.UTF-8" ]; then
    mkdir -p "$root/locale"
    localedef -i pl_PL -f UTF-8 "$root/locale/pl_PL.UTF-8" >/dev/null 2>&1 || skip "localedef could not make pl_PL.UTF-8"
  fi
  export LOCPATH=$root/locale
fi
unset LC_ALL LC_CTYPE LC_MESSAGES
export LANG=pl_PL.UTF-8 WINEDLLOVERRIDES=winemenubuilder.exe=d
orvel_wine_start "$root/prefix"
trap orvel_wine_end EXIT
source "$ORVEL_ROOT/tests/lib/wine-test.sh"
source "$ORVEL_ROOT/tests/windows/service-checks.sh"

check() {  # check WHAT COMMAND...: a failure when the command fails
  local what=$1
  shift
  "$@" || { echo "FAILED: $what"; failures=$((failures + 1)); }
}

# The tables that Wine does not act on, read with msiinfo.
cell() { orvel_msi_cell "$msi" "$@"; }
version=$(cell Property ProductVersion 2)
newer_version=${version%.*}.$((${version##*.} + 1))
newer=$(orvel_windows_msi "$(dirname "$msi")" "$newer_version" "$root") || fail "cannot build the package $newer_version"

attributes=$(cell Component Configuration 4)
expect "the configuration's component is permanent" 16 $((attributes & 16))
expect "the configuration's component never overwrites" 128 $((attributes & 128))
expect "the configuration's component is 64-bit" 256 $((attributes & 256))
upgrade_code=$(cell Property UpgradeCode 2)
expect "the newer package's upgrade code" "$upgrade_code" "$(orvel_msi_cell "$newer" Property UpgradeCode 2)"
[ "$(cell Property ProductCode 2)" != "$(orvel_msi_cell "$newer" Property ProductCode 2)" ] ||
  expect "a product code of its own for each build" different same
# Older versions of the same upgrade code are found and removed; newer ones
# stop the installation.
expect "the upgrade's search" "$upgrade_code		$version		1		WIX_UPGRADE_DETECTED" \
  "$(msiinfo export "$msi" Upgrade | tr -d '\r' | grep WIX_UPGRADE_DETECTED)"
sequence() { orvel_msi_cell "$msi" InstallExecuteSequence "$1" 3; }
check "the older version is removed before the new one is installed" \
  test "$(sequence InstallValidate)" -lt "$(sequence RemoveExistingProducts)" -a \
  "$(sequence RemoveExistingProducts)" -lt "$(sequence InstallInitialize)"
# The custom actions: run after the files are there and before the end,
# as LocalSystem (in the script, without impersonation: 0x400 | 0x800),
# their return codes checked (0x40 ignores it) but for the removal of a
# rule that may be gone already; the firewall's ports are the sample
# configuration's range.
ini=$ORVEL_ROOT/packaging/windows/$(orvel_name kServiceIniName)
ports=$(sed -n 's/^PortMin=\(.*\)/\1/p' "$ini" | tr -d '\r')-$(sed -n 's/^PortMax=\(.*\)/\1/p' "$ini" | tr -d '\r')
expect "the firewall's ports" "$ports" "$(cell Property FIREWALLPORTS 2)"
expect "the firewall rule's name" "$(orvel_name kServiceDisplayName)" "$(cell Property FIREWALLRULE 2)"
expect "FIREWALL is off by default" "" "$(cell Property FIREWALL 2)"
expect "OPERATORS is off by default" "" "$(cell Property OPERATORS 2)"
for action in AddFirewallRule RemoveFirewallRule AddOperatorsGroup GrantOperators; do
  type=$(cell CustomAction "$action" 2)
  expect "$action runs as LocalSystem in the script" $((0x400 | 0x800)) $((type & 0xC00))
  ignored=0
  [ "$action" != RemoveFirewallRule ] || ignored=$((0x40))
  expect "$action's return code" "$ignored" $((type & 0x40))
  check "$action lies between InstallFiles and InstallFinalize" \
    test "$(sequence InstallFiles)" -lt "$(sequence "$action")" -a "$(sequence "$action")" -lt "$(sequence InstallFinalize)"
done
grant=$(cell CustomAction GrantOperators 4)
# The SIDs of SYSTEM and Administrators, which no language renames; the
# folder ends in "\." since "\" before a closing quote would escape it.
check "the permissions by SIDs: $grant" grep -q '"\*S-1-5-18:(OI)(CI)F" "\*S-1-5-32-544:(OI)(CI)F" "\[OPERATORS\]:(OI)(CI)RX"' <<<"$grant"
check "the permissions' folder: $grant" grep -q ' "\[INSTALLFOLDER\]\." /inheritance:r ' <<<"$grant"
check "the group made unless it exists" grep -q 'localgroup "\[OPERATORS\]" >nul 2>&1 || .*localgroup "\[OPERATORS\]" /add$' \
  <<<"$(cell CustomAction AddOperatorsGroup 4)"
check "the rule added unless it exists" grep -q 'show rule name="\[FIREWALLRULE\]" >nul 2>&1 || .*add rule name="\[FIREWALLRULE\]" dir=in action=allow protocol=TCP localport=\[FIREWALLPORTS\]$' \
  <<<"$(cell CustomAction AddFirewallRule 4)"
expect "the rule removed only on the last uninstall" 'FIREWALL = 1 AND REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE' \
  "$(orvel_msi_cell "$msi" InstallExecuteSequence RemoveFirewallRule 2)"

# Under Wine.
folder_name='Zażółć gęślą\Orvel Server'
work=$WINEPREFIX/drive_c/${folder_name//\\//}
windows_folder=$(windows_path "$work")
msiexec() {  # msiexec LOG ARGS...: a quiet run with a verbose log, its code
  local log=$1
  shift
  WINEDEBUG=-all,fixme+netsh timeout 300 wine msiexec "$@" /qn /l*v "$(windows_path "$WINEPREFIX/drive_c/$log")" \
    >/dev/null 2>"$WINEPREFIX/drive_c/$log.err"
}
# The logs are in the Polish locale's language; the actions' names are not.
ran() { grep -aq ": $2\. " "$WINEPREFIX/drive_c/$1"; }
# Wine's netsh does nothing but print its arguments (and says that no rule
# exists): what the custom actions' command lines gave it.
netsh_ran() { grep -aqF "fixme:netsh:wmain stub: L\"C:\\\\windows\\\\system32\\\\netsh.exe\" $2" "$WINEPREFIX/drive_c/$1.err"; }
registry() { timeout 30 wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = $2 = ""; sub(/^  /, ""); print }'; }
# The Apps & features entries (the uninstall keys) named Orvel Server: how
# many, and the values of the first.
uninstall_keys() { timeout 30 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r'; }
uninstall_entry() { uninstall_keys | grep -c "DisplayName *REG_SZ *Orvel Server$"; }
arp_entry() { uninstall_keys | grep -A20 "DisplayName *REG_SZ *Orvel Server$"; }
service_key='HKLM\System\CurrentControlSet\Services\OrvelTCPServer'
shortcut() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Orvel Server Service Manager.lnk' | head -1; }

# Waits up to 10 s for the printout file to hold TEXT (printf's).
expect_printout() {  # what text
  local i
  for ((i = 0; i < 40; i++)); do
    [ "$(file_chars "$(printout "$port")")" = "$(text_chars "$2")" ] && return 0
    sleep 0.25
  done
  expect "$1" "$(text_chars "$2")" "$(file_chars "$(printout "$port")" 2>/dev/null)"
}

# Wine's installer sends the service its stop but does not wait for it to
# end (Windows waits up to 30 s): the files it then removes are still in use,
# and the service, marked for deletion, cannot be registered again. So the
# test stops it first, and waits until its process has ended.
stop_service() {
  local i
  timeout 30 wine sc stop OrvelTCPServer >/dev/null 2>&1
  for ((i = 0; i < 80; i++)); do
    pgrep -f 'ęślą.Orvel Server.OrvelServerService.exe' >/dev/null || return 0
    sleep 0.25
  done
  expect "the service's end" STOPPED "$(state)"
}

# An administrator's configuration laid out before the installation is kept
# (and keeps the service off the ports other programs of this computer use).
port=$(service_ports 1)
mkdir -p "$work"
cp "$ini" "$work/"
orvel_set_ini "$work/OrvelServerService.ini" "PortMin=$port" "PortMax=$port" CreateLog=1
seeded=$(cat "$work/OrvelServerService.ini")

# A group's name that would end the command interpreter's command is
# refused before anything is installed (1603, of which Wine's exit code
# keeps the lowest byte).
msiexec refused.log /i "$(winepath -w "$msi")" "INSTALLFOLDER=$windows_folder" "OPERATORS=Orvel & Operators"
expect "an installation with OPERATORS holding &" $((1603 & 255)) $?
check "refused by the launch condition" env LC_ALL=C grep -aq ': LaunchConditions\. .* 0\.' "$WINEPREFIX/drive_c/refused.log"
expect "Apps & features entries after a refused installation" 0 "$(uninstall_entry)"
expect "the service after a refused installation" "" "$(registry "$service_key" ImagePath)"

msiexec install.log /i "$(winepath -w "$msi")" "INSTALLFOLDER=$windows_folder" FIREWALL=1 "OPERATORS=Orvel Operators"
expect "the installation's code" 0 $?
expect "the installed files" "OrvelServerService.exe OrvelServerService.ini OrvelServerServiceManager.exe README.txt " \
  "$(cd "$work" && LC_ALL=C ls | tr '\n' ' ')"
expect "the configuration laid out before" "$seeded" "$(cat "$work/OrvelServerService.ini")"
wait_for_state RUNNING 20 || expect "the service's state after the installation" RUNNING "$(state)"
expect "the service's start" 0x2 "$(registry "$service_key" Start)"
expect "the service's account" LocalSystem "$(registry "$service_key" ObjectName)"
expect "the service's type (own process, interactive)" 0x110 "$(registry "$service_key" Type)"
expect "the service's display name" "$(orvel_name kServiceDisplayName)" "$(registry "$service_key" DisplayName)"
check "the service has a description" test -n "$(registry "$service_key" Description)"
check "the service runs the installed program: $(registry "$service_key" ImagePath)" \
  grep -q '\\Orvel Server\\OrvelServerService.exe$' <<<"$(registry "$service_key" ImagePath)"
check "the Start menu's shortcut" test -n "$(shortcut)"
expect "Apps & features entries" 1 "$(uninstall_entry)"
check "the version in Apps & features" grep -q "DisplayVersion *REG_SZ *$version$" <<<"$(arp_entry)"
check "the publisher in Apps & features" grep -q "Publisher *REG_SZ *$(cell Property Manufacturer 2)$" <<<"$(arp_entry)"
check "the firewall rule's command ran" ran install.log AddFirewallRule
check "the operators' commands ran" ran install.log GrantOperators
rule=$(orvel_name kServiceDisplayName)
check "netsh added the rule" netsh_ran install.log \
  "L\"advfirewall\" L\"firewall\" L\"add\" L\"rule\" L\"name=$rule\" L\"dir=in\" L\"action=allow\" L\"protocol=TCP\" L\"localport=$ports\""

send "$port" 'first\n' || fail "the installed service does not take a printout on $port"
expect_printout "the printout" 'first\r\n'

# An edited configuration, printouts, an event log and the archive, as an
# operator leaves them.
printf '; edited by the operator\r\n' >>"$work/OrvelServerService.ini"
mkdir -p "$work/Archive/2026-01"
echo archived >"$work/Archive/2026-01/$(orvel_port_file "$port" log)"
data() { (cd "$work" && find . -type f ! -name '*.exe' ! -name README.txt | sort | xargs md5sum); }
stop_service
before=$(data)

msiexec upgrade.log /i "$(winepath -w "$newer")"
expect "the upgrade's code" 0 $?
wait_for_state RUNNING 20 || expect "the service's state after the upgrade" RUNNING "$(state)"
stop_service
expect "the data after the upgrade" "$before" "$(data)"
check "the upgrade's programs are there" test -f "$work/OrvelServerService.exe" -a -f "$work/OrvelServerServiceManager.exe"
expect "Apps & features entries after the upgrade" 1 "$(uninstall_entry)"
check "the newer version in Apps & features" grep -q "DisplayVersion *REG_SZ *$newer_version" \
  <<<"$(arp_entry)"
check "the upgrade keeps the firewall rule (FIREWALL remembered)" ran upgrade.log AddFirewallRule
check "FIREWALL=1 is remembered" test "$(registry 'HKLM\Software\Orvel Server' Firewall)" = 1
# The older package refuses to replace the newer one.
msiexec downgrade.log /i "$(winepath -w "$msi")"
expect "the older package's code over the newer one" $((1603 & 255)) $?
check "the newer version stays in Apps & features" grep -q "DisplayVersion *REG_SZ *$newer_version" \
  <<<"$(arp_entry)"
timeout 30 wine sc start OrvelTCPServer >/dev/null 2>&1
wait_for_state RUNNING 20 || expect "the service's state after the upgrade" RUNNING "$(state)"
send "$port" 'second\n' || fail "the upgraded service does not take a printout on $port"
expect_printout "the printouts after the upgrade" 'first\r\nsecond\r\n'

stop_service
msiexec uninstall.log /x "$(winepath -w "$newer")"
expect "the uninstallation's code" 0 $?
expect "the service's state after the uninstallation" "" "$(state)"
expect "the registration after the uninstallation" "" "$(registry "$service_key" ImagePath)"
expect "Apps & features entries after the uninstallation" 0 "$(uninstall_entry)"
expect "the shortcut after the uninstallation" "" "$(shortcut)"
expect "the files left" "$(orvel_port_file "$port" jobs) $(orvel_port_file "$port" log) $(orvel_port_file "$port" mon) Archive OrvelServerService.ini " \
  "$(cd "$work" && LC_ALL=C ls | tr '\n' ' ')"
check "netsh removed the rule" netsh_ran uninstall.log \
  "L\"advfirewall\" L\"firewall\" L\"delete\" L\"rule\" L\"name=$rule\""
finish
