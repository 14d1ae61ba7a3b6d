import { readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { SEASON_STICKERS, STICKER_TURNS } from './seasonStickers.js'

const here = path.dirname(fileURLToPath(import.meta.url))

describe('season stickers', () => {
  it('offers the four seasons from the shared SVG files', () => {
    expect(Object.keys(SEASON_STICKERS).sort()).toEqual(['autumn', 'spring', 'summer', 'winter'])
    for (const season of Object.keys(SEASON_STICKERS)) {
      const svg = readFileSync(path.join(here, 'stickers', `${season}.svg`), 'utf8')
      expect(svg).toMatch(/viewBox="0 0 80 80"/)
      expect(SEASON_STICKERS[season]).toBeTruthy()
    }
    expect(STICKER_TURNS).toEqual([0, 90, 180, 270])
  })
})
