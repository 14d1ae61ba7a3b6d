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

  // What animates without end must show work under way (a print that runs),
  // never an idle page; and every animation waits while the page is hidden.
  it('animate without end only while work is under way, and not at all while hidden', () => {
    const sheets = readdirSync(here, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile() && entry.name.endsWith('.css'))
      .map((entry) => readFileSync(path.join(entry.parentPath, entry.name), 'utf8'))
    const endless = sheets.flatMap((sheet) =>
      [...sheet.matchAll(/animation:\s*([\w-]+)[^;]*\binfinite\b/g)].map(([, name]) => name),
    )
    expect(endless.sort()).toEqual(['print-progress-sweep', 'print-spinner-rotate'])
    expect(sheets.join('\n')).toMatch(
      /:root\[data-page-hidden\] \*,\s*:root\[data-page-hidden\] \*::before,\s*:root\[data-page-hidden\] \*::after \{\s*animation-play-state: paused !important;/,
    )
  })

  it('the page document forbids inline styles and carries none', () => {
    const page = readFileSync(path.join(here, '..', 'index.html'), 'utf8')
    expect(page).toMatch(/style-src 'self';/)
    expect(page).not.toMatch(/unsafe-inline/)
    expect(page).not.toMatch(/\sstyle=/)
  })
})
