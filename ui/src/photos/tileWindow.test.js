import { describe, expect, it } from 'vitest'
import { tileWindow } from './tileWindow.js'

// 200 tiles in 4 columns: 50 rows of 100 px, a viewport of 800 px with 400 px
// of margin each way.
const grid = { count: 200, columns: 4, pitch: 100, viewport: 800, margin: 400 }

describe('the tile window', () => {
  it.each([
    ['at the top of the page', { top: 0 }, { first: 0, end: 52, padTop: 0, padBottom: 3700 }],
    ['scrolled into the middle', { top: -2000 }, { first: 64, end: 132, padTop: 1600, padBottom: 1700 }],
    ['scrolled to the end', { top: -4200 }, { first: 152, end: 200, padTop: 3800, padBottom: 0 }],
    ['still below the fold', { top: 1500 }, { first: 0, end: 4, padTop: 0, padBottom: 4900 }],
    ['scrolled past', { top: -9000 }, { first: 196, end: 200, padTop: 4900, padBottom: 0 }],
    ['a last row half full', { top: 0, count: 10 }, { first: 0, end: 10, padTop: 0, padBottom: 0 }],
    ['the focused tile far above', { top: -2000, keep: 5 }, { first: 4, end: 132, padTop: 100, padBottom: 1700 }],
    ['the focused tile far below', { top: 0, keep: 199 }, { first: 0, end: 200, padTop: 0, padBottom: 0 }],
    ['nothing to draw', { top: 0, count: 0 }, { first: 0, end: 0, padTop: 0, padBottom: 0 }],
  ])('%s', (_, change, expected) => {
    expect(tileWindow({ ...grid, ...change })).toEqual(expected)
  })

  it('keeps the grid as tall as every tile would make it', () => {
    for (const top of [0, -777, -2500, -4400]) {
      const { first, end, padTop, padBottom } = tileWindow({ ...grid, top })
      expect(padTop + ((end - first) / 4) * 100 + padBottom).toBe(5000)
    }
  })
})
