// Lists the native commands the page code names, with the argument keys each
// call passes, and which commands and events each window's page can reach (an
// event through useNativeEvent or listen, named by a text or by a constant
// that holds one). Reads the sources with the bundler's own parser; prints one
// JSON object.
//
//   node page-commands.mjs <ui/src> <window>=<file>#<name>[,...] ...
//
// A root "<file>#<name>" counts everything <name> reaches through its module
// and its imports; "<file>#<name>/direct" only the calls written inside <name>.
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { parseAst } from 'rolldown/parseAst'

const INVOKERS = new Set(['invoke', 'invokeCommand'])
const LISTENERS = new Set(['useNativeEvent', 'listen'])
const MODULE_CODE = '<module>'

const [top, ...rootArgs] = process.argv.slice(2)
if (!top) {
  console.error('usage: page-commands.mjs <ui/src> <window>=<file>#<name>[,...] ...')
  process.exit(2)
}

const sources = readdirSync(top, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile() && /\.jsx?$/.test(entry.name) && !/\.test\.jsx?$/.test(entry.name))
  .map((entry) => path.relative(top, path.join(entry.parentPath, entry.name)))
  .filter((file) => !file.startsWith(`testing${path.sep}`))
  .sort()

const calls = []
const dynamic = []
// Listen sites whose event is not a text or a constant.
const dynamicEvents = []
const problems = []
const modules = new Map()

function lineOf(text, offset) {
  let line = 1
  for (let i = 0; i < offset; i += 1) if (text.charCodeAt(i) === 10) line += 1
  return line
}

function children(node) {
  const found = []
  for (const [key, value] of Object.entries(node)) {
    if (key === 'start' || key === 'end') continue
    if (Array.isArray(value)) {
      for (const item of value) if (item && typeof item.type === 'string') found.push(item)
    } else if (value && typeof value.type === 'string') {
      found.push(value)
    }
  }
  return found
}

function walk(node, visit) {
  visit(node)
  for (const child of children(node)) walk(child, visit)
}

function propertyName(property) {
  if (property.type !== 'Property' || property.computed) return null
  if (property.key.type === 'Identifier') return property.key.name
  if (property.key.type === 'Literal' && typeof property.key.value === 'string') return property.key.value
  return null
}

// The names a command-name argument can take: a text, or a choice of texts.
function literalNames(node) {
  if (node.type === 'Literal' && typeof node.value === 'string') return [node.value]
  if (node.type === 'ConditionalExpression') {
    const either = literalNames(node.consequent)
    const or = literalNames(node.alternate)
    return either && or ? [...either, ...or] : null
  }
  return null
}

// The keys an argument object can carry; null when they cannot be told.
function objectKeys(node, scope) {
  if (node.type === 'ObjectExpression') {
    const keys = []
    for (const property of node.properties) {
      const name = propertyName(property)
      if (name === null) return null
      keys.push(name)
    }
    return keys
  }
  if (node.type === 'ConditionalExpression') {
    const either = objectKeys(node.consequent, scope)
    const or = objectKeys(node.alternate, scope)
    return either && or ? [...new Set([...either, ...or])] : null
  }
  if (node.type === 'Identifier') {
    // `const args = {…}` in the same function, then `args.key = …`.
    let keys = null
    walk(scope, (inner) => {
      if (inner.type === 'VariableDeclarator' && inner.id.type === 'Identifier' && inner.id.name === node.name && inner.init) {
        keys = objectKeys(inner.init, scope)
      }
    })
    if (keys === null) return null
    walk(scope, (inner) => {
      if (
        inner.type === 'AssignmentExpression' &&
        inner.left.type === 'MemberExpression' &&
        !inner.left.computed &&
        inner.left.object.type === 'Identifier' &&
        inner.left.object.name === node.name
      ) {
        keys.push(inner.left.property.name)
      }
    })
    return [...new Set(keys)]
  }
  return null
}

function isInvoker(callee) {
  if (callee.type === 'Identifier') return INVOKERS.has(callee.name)
  return callee.type === 'MemberExpression' && !callee.computed && callee.property.name === 'invoke'
}

// Records the command calls under `node`; returns the names they use.
function commandCalls(file, text, node, scope) {
  const names = new Set()
  walk(node, (inner) => {
    if (inner.type !== 'CallExpression' || !isInvoker(inner.callee)) return
    const line = lineOf(text, inner.start)
    const [first, second] = inner.arguments
    const named = first ? literalNames(first) : null
    if (named === null) {
      dynamic.push({ file, line })
      return
    }
    const keys = second ? objectKeys(second, scope) : []
    if (keys === null) problems.push(`${file}:${line}: the arguments of ${named.join(' or ')} cannot be read`)
    for (const command of named) {
      names.add(command)
      calls.push({ file, line, command, keys: keys ?? [] })
    }
  })
  return names
}

// The events listened to under `node`: texts at once, names to look up once
// every module is read.
function listenSites(file, text, node) {
  const sites = []
  walk(node, (inner) => {
    if (inner.type !== 'CallExpression' || inner.callee.type !== 'Identifier' || !LISTENERS.has(inner.callee.name)) return
    const [first] = inner.arguments
    if (first?.type === 'Literal' && typeof first.value === 'string') sites.push({ event: first.value })
    else if (first?.type === 'Identifier') sites.push({ name: first.name, file, line: lineOf(text, inner.start) })
    else dynamicEvents.push({ file, line: lineOf(text, inner.start) })
  })
  return sites
}

// A module's top-level constants that hold a text.
function textConstants(ast) {
  const found = new Map()
  for (const statement of ast.body) {
    const node = statement.type === 'ExportNamedDeclaration' && statement.declaration ? statement.declaration : statement
    if (node.type !== 'VariableDeclaration' || node.kind !== 'const') continue
    for (const d of node.declarations) {
      if (d.id.type === 'Identifier' && d.init?.type === 'Literal' && typeof d.init.value === 'string') found.set(d.id.name, d.init.value)
    }
  }
  return found
}

function declaredNames(statement) {
  const node = statement.type.startsWith('Export') && statement.declaration ? statement.declaration : statement
  if (node.type === 'FunctionDeclaration' || node.type === 'ClassDeclaration') return node.id ? [[node.id.name, node]] : []
  if (node.type === 'VariableDeclaration') {
    return node.declarations.filter((d) => d.id.type === 'Identifier').map((d) => [d.id.name, d])
  }
  return []
}

function resolveImport(file, source) {
  if (!source.startsWith('.')) return null
  const target = path.normalize(path.join(path.dirname(file), source))
  return sources.includes(target) ? target : null
}

// What a declaration loads with import(): of `import('./m.jsx').then((m) =>
// … m.Name …)` the names it takes; of any other, everything the module exports.
function dynamicImports(file, node) {
  const found = []
  const taken = new Set()
  walk(node, (inner) => {
    if (inner.type !== 'CallExpression' || inner.callee.type !== 'MemberExpression') return
    const { object, property } = inner.callee
    const handler = inner.arguments[0]
    if (object.type !== 'ImportExpression' || property.name !== 'then' || !handler?.params) return
    const from = object.source.type === 'Literal' ? resolveImport(file, object.source.value) : null
    const [parameter] = handler.params
    if (!from || parameter?.type !== 'Identifier') return
    taken.add(object)
    walk(handler.body, (use) => {
      if (use.type === 'MemberExpression' && !use.computed && use.object.type === 'Identifier' && use.object.name === parameter.name) {
        found.push({ from, imported: use.property.name })
      }
    })
  })
  walk(node, (inner) => {
    if (inner.type !== 'ImportExpression' || taken.has(inner)) return
    const from = inner.source.type === 'Literal' ? resolveImport(file, inner.source.value) : null
    if (from) found.push({ from, imported: '*' })
  })
  return found
}

function readModule(file) {
  const text = readFileSync(path.join(top, file), 'utf8')
  const ast = parseAst(text, { lang: file.endsWith('.jsx') ? 'jsx' : 'js' })
  const declarations = new Map()
  const imports = new Map()
  const exportsByName = new Map()
  const moduleCode = []
  for (const statement of ast.body) {
    if (statement.type === 'ImportDeclaration') {
      const from = resolveImport(file, statement.source.value)
      for (const specifier of statement.specifiers) {
        const imported =
          specifier.type === 'ImportNamespaceSpecifier'
            ? '*'
            : specifier.type === 'ImportDefaultSpecifier'
              ? 'default'
              : specifier.imported.name ?? specifier.imported.value
        if (from) imports.set(specifier.local.name, { from, imported })
      }
      continue
    }
    const declared = declaredNames(statement)
    for (const [name, node] of declared) declarations.set(name, node)
    if (statement.type === 'ExportNamedDeclaration') {
      for (const [name] of declared) exportsByName.set(name, name)
      for (const specifier of statement.specifiers ?? []) exportsByName.set(specifier.exported.name, specifier.local.name)
    } else if (statement.type === 'ExportDefaultDeclaration') {
      const inner = statement.declaration
      if (inner.id) {
        declarations.set(inner.id.name, inner)
        exportsByName.set('default', inner.id.name)
      } else {
        declarations.set('default', inner)
        exportsByName.set('default', 'default')
      }
    } else if (declared.length === 0) {
      moduleCode.push(statement)
    }
  }
  if (moduleCode.length > 0) declarations.set(MODULE_CODE, { type: 'Program', body: moduleCode })

  // What each declaration uses: commands it calls, other declarations, imports.
  const uses = new Map()
  for (const [name, node] of declarations) {
    const direct = commandCalls(file, text, node, node)
    const listens = listenSites(file, text, node)
    const local = new Set()
    const imported = dynamicImports(file, node)
    walk(node, (inner) => {
      if (inner.type === 'MemberExpression' && !inner.computed && inner.object.type === 'Identifier') {
        const namespace = imports.get(inner.object.name)
        if (namespace?.imported === '*') imported.push({ from: namespace.from, imported: inner.property.name })
      }
      if (inner.type !== 'Identifier' && inner.type !== 'JSXIdentifier') return
      if (inner.name !== name && declarations.has(inner.name)) local.add(inner.name)
      const found = imports.get(inner.name)
      if (found && found.imported !== '*') imported.push(found)
    })
    uses.set(name, { direct, listens, local, imported })
  }
  return { file, declarations, exportsByName, uses, imports, constants: textConstants(ast) }
}

for (const file of sources) {
  try {
    modules.set(file, readModule(file))
  } catch (error) {
    problems.push(`${file}: ${error.message}`)
  }
}

// The text a listen site's constant holds, in its module or the one it is
// imported from; null when it holds none.
function eventOf(module, site) {
  if (site.event !== undefined) return site.event
  if (module.constants.has(site.name)) return module.constants.get(site.name)
  const found = module.imports.get(site.name)
  const target = found && modules.get(found.from)
  const local = target?.exportsByName.get(found.imported)
  if (local && target.constants.has(local)) return target.constants.get(local)
  dynamicEvents.push({ file: site.file, line: site.line })
  return null
}

// The commands and events a declaration reaches, its module's own top-level
// code included.
function reach(file, name, seen = new Set(), events = new Set()) {
  const key = `${file}#${name}`
  const commands = new Set()
  if (seen.has(key)) return commands
  seen.add(key)
  const module = modules.get(file)
  const used = module?.uses.get(name)
  if (!used) return commands
  for (const command of used.direct) commands.add(command)
  for (const site of used.listens) {
    const event = eventOf(module, site)
    if (event !== null) events.add(event)
  }
  const next = [...used.local].map((local) => [file, local])
  for (const { from, imported } of used.imported) {
    const target = modules.get(from)
    if (!target) continue
    if (target.uses.has(MODULE_CODE)) next.push([from, MODULE_CODE])
    if (imported === '*') {
      for (const local of target.exportsByName.values()) next.push([from, local])
    } else if (target.exportsByName.has(imported)) {
      next.push([from, target.exportsByName.get(imported)])
    }
  }
  for (const [nextFile, nextName] of next) {
    for (const command of reach(nextFile, nextName, seen, events)) commands.add(command)
  }
  return commands
}

const windows = {}
const events = {}
for (const argument of rootArgs) {
  const [window, list] = argument.split('=')
  const commands = new Set()
  const heard = new Set()
  for (const root of list.split(',')) {
    const [file, spec] = root.split('#')
    const [name, mode] = spec.split('/')
    const module = modules.get(path.normalize(file))
    if (!module?.uses.has(name)) {
      problems.push(`no ${name} in ${file} for the ${window} window`)
      continue
    }
    if (mode === 'direct') {
      const used = module.uses.get(name)
      for (const command of used.direct) commands.add(command)
      for (const site of used.listens) {
        const event = eventOf(module, site)
        if (event !== null) heard.add(event)
      }
    } else {
      for (const command of reach(module.file, name, new Set(), heard)) commands.add(command)
    }
  }
  windows[window] = [...commands].sort()
  events[window] = [...heard].sort()
}

const dynamicListens = [...new Map(dynamicEvents.map((site) => [`${site.file}:${site.line}`, site])).values()]
console.log(JSON.stringify({ calls, dynamic, dynamicEvents: dynamicListens, problems, windows, events }))
