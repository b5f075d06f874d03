# Making the Windows Installer package from the built Windows tree with
# Debian's wixl (package wixl; msibuild and msiinfo of msitools set and
# check what wixl cannot express). Sourced after common.sh.

ORVEL_MSI_PACKAGES=(wixl msitools)

# A name both programs agree on, as common/OrvelNames.h spells it.
orvel_name() {  # constant
  sed -n "s/^inline constexpr std::string_view $1 = \"\(.*\)\";/\1/p" "$ORVEL_ROOT/common/OrvelNames.h"
}
orvel_default() {  # constant
  sed -n "s/^inline constexpr std::int32_t $1 = \([0-9]*\);/\1/p" "$ORVEL_ROOT/common/OrvelNames.h"
}

# What wixl cannot express, set in the built package's tables: the
# configuration's component is never removed (msidbComponentAttributesPermanent,
# 16) nor its file written over when it is there (NeverOverwrite, 128); the
# record of FIREWALL=1 is kept only when it is given; the properties given on
# the command line reach the elevated part of the installation; the older
# version is removed before the new one is installed, so that its service is
# gone before the new one is registered.
orvel_msi_fix_tables() {  # msi
  local validate attributes
  validate=$(orvel_msi_cell "$1" InstallExecuteSequence InstallValidate 3)
  attributes=$(orvel_msi_cell "$1" Component Configuration 4)
  [ -n "$validate" ] && [ -n "$attributes" ] || { echo "$1: no InstallValidate or Configuration" >&2; return 1; }
  msibuild "$1" \
    -q "UPDATE \`Component\` SET \`Attributes\` = $((attributes | 16 | 128)) WHERE \`Component\` = 'Configuration'" \
    -q "UPDATE \`Component\` SET \`Condition\` = 'FIREWALL = 1' WHERE \`Component\` = 'FirewallSetting'" \
    -q "UPDATE \`Property\` SET \`Value\` = 'FIREWALL;FIREWALLPORTS;INSTALLFOLDER;OPERATORS;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE \`Property\` = 'SecureCustomProperties'" \
    -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = $((validate + 1)) WHERE \`Action\` = 'RemoveExistingProducts'"
}

# One cell of a table of the package: the FIELDth of the row whose first
# field is KEY.
orvel_msi_cell() {  # msi table key field
  msiinfo export "$1" "$2" | tr -d '\r' | awk -F'\t' -v key="$3" -v field="$4" 'NR > 3 && $1 == key { print $field }'
}

# Makes OUT_DIR/OrvelServer-VERSION-x64.msi (an older one of that version
# removed) from the files that the ZIP holds, as the Windows tree in DIR
# installs them, and prints its path. VERSION defaults to the project's
# version, as the ZIP carries it; OUT_DIR to DIR.
orvel_windows_msi() {  # dir [version [out_dir]]
  local dir=$1
  local version=${2:-$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$dir/CPackConfig.cmake")}
  local out
  out=$(realpath "${3:-$dir}")/OrvelServer-$version-x64.msi
  [ -n "$version" ] || { echo "no version in $dir/CPackConfig.cmake" >&2; return 1; }
  rm -f "$out"
  rm -rf "$dir/msi-files"
  cmake --install "$dir" --prefix "$dir/msi-files" >/dev/null || return 1
  cp "$ORVEL_ROOT/manager/win32/OrvelServerServiceManager.ico" "$dir/msi-files/" || return 1
  # wixl takes the files' names relative to the folder it runs in.
  (cd "$dir/msi-files" && wixl -a x64 -o "$out" \
    -D Version="$version" \
    -D Publisher="Orvel Server Maintainers" \
    -D DisplayName="Orvel Server" \
    -D Description="Records the printouts that other systems send to this computer over TCP." \
    -D RegistryKey='Software\Orvel Server' \
    -D ServiceName="$(orvel_name kServiceName)" \
    -D ServiceDisplayName="$(orvel_name kServiceDisplayName)" \
    -D ServiceProgram="$(orvel_name kServiceProgramName)" \
    -D ManagerProgram="OrvelServerServiceManager" \
    -D ManagerDisplayName="Orvel Server Service Manager" \
    -D IniName="$(orvel_name kServiceIniName)" \
    -D PortMin="$(orvel_default kDefaultPortMin)" \
    -D PortMax="$(orvel_default kDefaultPortMax)" \
    "$ORVEL_ROOT/packaging/windows/OrvelServer.wxs" >&2) || return 1
  orvel_msi_fix_tables "$out" || return 1
  echo "$out"
}
