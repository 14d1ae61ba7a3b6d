// The names of the native command table's rows (src/app/command_table.cpp),
// in its order, for the page tests that hold the client functions to it. Each
// row of the table's one list is a call whose first argument is the command's
// name; a row that does not read so fails here rather than go unseen.
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const TABLE = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'src', 'app', 'command_table.cpp')

// The list's rows: its text split at the commas outside brackets, texts and
// a row maker's argument readers (angle brackets between rows, where nothing
// else uses them).
function rows(list) {
  const found = []
  let depth = 0
  let angles = 0
  let start = 0
  for (let i = 0; i < list.length; i += 1) {
    const c = list[i]
    if (c === '"') {
      i = list.indexOf('"', i + 1)
      if (i < 0) throw new Error('command table: a text runs to the end')
    } else if ('([{'.includes(c)) {
      depth += 1
    } else if (')]}'.includes(c)) {
      depth -= 1
    } else if (depth === 0 && (c === '<' || c === '>')) {
      angles += c === '<' ? 1 : -1
    } else if (c === ',' && depth === 0 && angles === 0) {
      found.push(list.slice(start, i))
      start = i + 1
    }
  }
  const last = list.slice(start)
  if (last.trim() !== '') found.push(last)
  return found
}

export function commandTableNames(text = readFileSync(TABLE, 'utf8')) {
  const uncommented = text.replace(/\/\/[^\n]*/g, '')
  const opening = /std::vector<CommandEntry>\s+command_table\(\)\s*\{\s*return\s*\{/.exec(uncommented)
  if (!opening) throw new Error('command table: no command_table() list')
  const from = opening.index + opening[0].length
  const to = uncommented.indexOf('\n  };', from)
  if (to < 0) throw new Error('command table: the list does not end')
  return rows(uncommented.slice(from, to)).map((row) => {
    // maker<argument readers>("name", ...: the readers hold no parentheses.
    const name = /^\s*\w+\s*(?:<[^(]*>)?\s*\(\s*"([^"]+)"/.exec(row)
    if (!name) throw new Error(`command table: a row without a name: ${row.trim()}`)
    return name[1]
  })
}
