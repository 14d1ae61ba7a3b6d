// Rules every page source keeps: outside text is never parsed as HTML, and the
// page's content security policy allows no inline style attributes, so dynamic
// styles go through React's style property (the CSSOM) only.
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

const here = path.dirname(fileURLToPath(import.meta.url))

const sources = readdirSync(here, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile() && /\.(js|jsx)$/.test(entry.name) && !/\.test\.jsx?$/.test(entry.name))
  .map((entry) => path.join(entry.parentPath, entry.name))

describe('page sources', () => {
  it.each([
    ['an HTML sink', /dangerouslySetInnerHTML|\.innerHTML\b|\.outerHTML\b|insertAdjacentHTML|document\.write/],
    ['a style attribute written as text', /setAttribute\(\s*['"]style['"]|\.style\.cssText|style=["']/],
  ])('contain no %s', (_, pattern) => {
    expect(sources.length).toBeGreaterThan(10)
    const offending = sources.filter((file) => pattern.test(readFileSync(file, 'utf8')))
    expect(offending.map((file) => path.relative(here, file))).toEqual([])
  })

  it('the page document forbids inline styles and carries none', () => {
    const page = readFileSync(path.join(here, '..', 'index.html'), 'utf8')
    expect(page).toMatch(/style-src 'self';/)
    expect(page).not.toMatch(/unsafe-inline/)
    expect(page).not.toMatch(/\sstyle=/)
  })
})
