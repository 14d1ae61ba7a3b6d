import { describe, expect, it } from 'vitest'
import { commandTableNames } from './commandTable.js'

const table = (rows) => `
std::vector<CommandEntry> command_table() {
  return {
${rows}
  };
}
`

describe('the command table reader', () => {
  it('names each row, whatever its argument readers and handler hold', () => {
    const text = table(`      // A comment, with a comma.
      network_command<Text<"email">, Text<"password">>("login", kMain, login),
      sync_command<>("sync_now", kMain, sync_now),
      pooled_command<Record<"config", PrintConfig, parse_print_config_value>>(
          "print_to_pdf", kMain, kBareJoinFailure, print_to_pdf)
          .called_by(Callers::Nobody),
      shell_command<CallingWindow, Text<"event">>(
          "plugin:event|listen", kMain | kViewer,
          [](AppContext& app, std::string window) { return listen(app, window, {1, 2}); }),`)
    expect(commandTableNames(text)).toEqual(['login', 'sync_now', 'print_to_pdf', 'plugin:event|listen'])
  })

  it.each([
    ['a row named by a constant', table('      sync_command<>(kName, kMain, run),')],
    ['no list', 'std::vector<CommandEntry> other_table() { return {}; }'],
  ])('fails on %s', (_, text) => {
    expect(() => commandTableNames(text)).toThrow(/command table/)
  })

  it('reads the program table', () => {
    expect(commandTableNames()).toContain('get_bootstrap')
  })
})
