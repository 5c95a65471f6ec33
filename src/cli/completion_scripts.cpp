// The shell scripts behind "completion <shell>". Each asks the program itself for candidates
// ("<program> __complete <words...>") and so stays correct as commands and flags change.
#include <cctype>
#include <string>
#include <utility>

#include "cli/completion.h"

namespace tarn::cli {

namespace {

// Fills PROGRAM with the program name and IDENT with a form of it usable in function names.
std::string fill(std::string_view script, std::string_view program) {
  // Derived from the program name so that it can be used in shell function names, for example
  // "my-tool" gives "my_tool" and the bash function "__my_tool_complete".
  std::string ident(program);
  for (char& c : ident) {
    // The cast keeps isalnum defined for bytes above 127. Every other byte, such as "-" or ".",
    // becomes an underscore.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  std::string out(script);
  // The keys are replaced one after the other over the whole script. IDENT is replaced first, and
  // PROGRAM is replaced after it.
  for (auto [key, value] :
       {std::pair<std::string_view, std::string_view>{"IDENT", ident}, {"PROGRAM", program}}) {
    // The next search starts past the text just inserted, so a value that contains its own key is
    // not replaced again and cannot loop.
    for (size_t pos = out.find(key); pos != std::string::npos;
         pos = out.find(key, pos + value.size())) {
      out.replace(pos, key.size(), value);
    }
  }
  return out;
}

// Bash receives only the line up to the cursor (COMP_LINE, COMP_POINT). It asks __complete for
// candidates and keeps the text before each tab, since bash shows no descriptions. It removes the
// part of the word that bash has already split off at "=" or ":". It falls back to default file
// completion only when nothing matched and bit 4 of the directive is clear.
constexpr std::string_view kBash = R"SCRIPT(# bash completion for PROGRAM
# Load it in the current shell with:   source <(PROGRAM completion bash)
# or for every new shell with:         PROGRAM completion bash > /etc/bash_completion.d/PROGRAM

__IDENT_complete() {
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -r -a words <<< "$line"
    # A blank before the cursor starts a new, empty word.
    if [[ -z $line || $line == *[[:space:]] ]]; then
        words+=("")
    fi
    local cur=${words[${#words[@]}-1]}
    local out
    out=$("${words[0]}" __complete "${words[@]:1}" 2>/dev/null) || return 0
    local directive=${out##*:}
    out=${out%:*}

    COMPREPLY=()
    local entry
    while IFS= read -r entry; do
        [[ -n $entry ]] && COMPREPLY+=("${entry%%$'\t'*}")
    done <<< "$out"

    # bash splits "--flag=value" at "=" (and at ":"): offer only the part after the split.
    local breaks=${COMP_WORDBREAKS//[^=:]/}
    if [[ -n $breaks && $cur == *["$breaks"]* ]]; then
        local prefix=${cur%"${cur##*["$breaks"]}"}
        COMPREPLY=("${COMPREPLY[@]#"$prefix"}")
    fi
    if (( ${#COMPREPLY[@]} == 0 && (directive & 4) == 0 )); then
        compopt -o default 2>/dev/null
    fi
    return 0
}
complete -F __IDENT_complete PROGRAM
)SCRIPT";

// The words from the second up to CURRENT include the word being completed. The last output line
// is the directive. Colons in a word are escaped because _describe would read them as the start of
// a description. With no candidates, _files runs unless bit 4 is set.
constexpr std::string_view kZsh = R"SCRIPT(#compdef PROGRAM
# zsh completion for PROGRAM
# Load it in the current shell with:   source <(PROGRAM completion zsh)
# or save it as "_PROGRAM" in a directory of $fpath.

_IDENT() {
    local out directive line word desc
    local -a lines candidates
    out=$("${words[1]}" __complete "${(@)words[2,CURRENT]}" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    directive=${lines[-1]#:}
    lines=("${(@)lines[1,-2]}")
    for line in "${lines[@]}"; do
        [[ -z $line ]] && continue
        word=${line%%$'\t'*}
        desc=""
        [[ $line == *$'\t'* ]] && desc=${line#*$'\t'}
        # _describe separates word and description at the first unescaped colon.
        candidates+=("${word//:/\\:}${desc:+:$desc}")
    done
    if (( ${#candidates} )); then
        _describe -t PROGRAM-candidates 'PROGRAM' candidates
        return
    fi
    if (( (directive & 4) == 0 )); then
        _files
    fi
}

if [[ "${funcstack[1]}" == "_IDENT" ]]; then
    _IDENT "$@"
else
    compdef _IDENT PROGRAM
fi
)SCRIPT";

// "complete -f" turns off fish's own file completion. The function therefore offers paths itself
// through __fish_complete_path, and only when the output has no candidates and floor(directive/4)
// is even, which means bit 4 is clear. Candidate lines are printed unchanged, because fish reads
// "word<TAB>description" directly.
constexpr std::string_view kFish = R"SCRIPT(# fish completion for PROGRAM
# Load it in the current shell with:   PROGRAM completion fish | source
# or save it as ~/.config/fish/completions/PROGRAM.fish

function __IDENT_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program $tokens[1]
    set -e tokens[1]
    set -l out ($program __complete $tokens $current 2>/dev/null)
    or return
    set -l directive (string replace -r '^:' '' -- $out[-1])
    set -e out[-1]
    if test (count $out) -eq 0
        if test (math "floor($directive / 4) % 2") -eq 0
            __fish_complete_path $current
        end
        return
    end
    printf '%s\n' $out
end

complete -c PROGRAM -f -a '(__IDENT_complete)'
)SCRIPT";

// Collects the command elements that start before the cursor. When the word being completed is not
// empty, it is the last of those elements and is dropped from $before so that it is passed only
// once, as $current. Each line becomes a CompletionResult, and a line without a description uses
// the word as its tooltip.
constexpr std::string_view kPowerShell = R"SCRIPT(# PowerShell completion for PROGRAM
# Load it in the current shell with:   PROGRAM completion powershell | Out-String | Invoke-Expression
# or add that line to your $PROFILE.

Register-ArgumentCompleter -CommandName 'PROGRAM' -Native -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    $words = @()
    foreach ($element in $CommandAst.CommandElements) {
        if ($element.Extent.StartOffset -ge $CursorPosition) { break }
        $words += $element.Extent.Text
    }
    $program = $words[0]
    $before = @($words | Select-Object -Skip 1)
    if ($WordToComplete -ne '' -and $before.Count -gt 0) {
        $before = @($before | Select-Object -SkipLast 1)
    }
    # Older argument passing drops empty arguments; a quoted pair reaches the program as one.
    $current = $WordToComplete
    if ($current -eq '' -and $PSNativeCommandArgumentPassing -ne 'Standard') { $current = '""' }

    $out = @(& $program __complete @before $current 2>$null)
    if ($out.Count -eq 0) { return }
    $directive = [int]($out[-1].TrimStart(':'))
    $lines = @($out | Select-Object -SkipLast 1)
    if ($lines.Count -eq 0 -and ($directive -band 4) -eq 0) { return }

    foreach ($line in $lines) {
        $parts = $line -split "`t", 2
        $word = $parts[0]
        $desc = if ($parts.Count -gt 1 -and $parts[1] -ne '') { $parts[1] } else { $word }
        [System.Management.Automation.CompletionResult]::new($word, $word, 'ParameterValue', $desc)
    }
}
)SCRIPT";

}  // namespace

// Each public function fills one template with the given program name, so the script's function
// names and its "complete"/"compdef" registration follow that name.
std::string BashCompletionScript(std::string_view program) { return fill(kBash, program); }
std::string ZshCompletionScript(std::string_view program) { return fill(kZsh, program); }
std::string FishCompletionScript(std::string_view program) { return fill(kFish, program); }
std::string PowerShellCompletionScript(std::string_view program) {
  return fill(kPowerShell, program);
}

}  // namespace tarn::cli
