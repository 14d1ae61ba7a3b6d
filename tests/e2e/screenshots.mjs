// Screenshots kept as output of a run, and pixels read back from them.
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { inflateSync } from 'node:zlib'

const here = path.dirname(fileURLToPath(import.meta.url))
// Where a run keeps its screenshots for a person to look at: beside the
// build, so that runs of other trees on the machine do not mix theirs in.
export const screenshotFolder =
  process.env.TOVANEL_SCREENSHOT_DIR ?? path.join(here, '..', '..', 'build', 'e2e-screenshots')

// The driver's current window as the display shows it, as 8-bit RGB PNG
// bytes. Read from the X server, not asked of the engine: WebDriver's own
// screenshot never answers for a page painted without accelerated
// compositing. The test displays run no window manager, so the window's
// rectangle is its page's.
export async function pagePicture(driver) {
  const { x, y, width, height } = await driver.manage().window().getRect()
  return execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', 'PNG24:-'], {
    maxBuffer: 256 * 1024 * 1024,
  })
}

// Keeps the page's screenshot as `name`.png in the screenshot folder; its
// PNG bytes.
export async function keepScreenshot(driver, name) {
  const png = await pagePicture(driver)
  mkdirSync(screenshotFolder, { recursive: true })
  writeFileSync(path.join(screenshotFolder, `${name}.png`), png)
  return png
}

// A PNG's pixel size, from its header.
export function pngSize(png) {
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) }
}

// An 8-bit, non-interlaced RGB or RGBA PNG as rows of RGBA pixels.
export function decodePng(png) {
  let offset = 8
  let width = 0
  let height = 0
  let channels = 0
  const data = []
  while (offset < png.length) {
    const length = png.readUInt32BE(offset)
    const type = png.toString('latin1', offset + 4, offset + 8)
    const body = png.subarray(offset + 8, offset + 8 + length)
    if (type === 'IHDR') {
      width = body.readUInt32BE(0)
      height = body.readUInt32BE(4)
      const [depth, colour, , , interlace] = body.subarray(8, 13)
      if (depth !== 8 || interlace !== 0 || (colour !== 2 && colour !== 6)) {
        throw new Error(`unsupported PNG: depth ${depth}, colour ${colour}, interlace ${interlace}`)
      }
      channels = colour === 6 ? 4 : 3
    } else if (type === 'IDAT') {
      data.push(body)
    }
    offset += 12 + length
  }
  const raw = inflateSync(Buffer.concat(data))
  const stride = width * channels
  const pixels = Buffer.alloc(width * height * channels)
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)]
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1))
    for (let x = 0; x < stride; x += 1) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0
      const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0
      let value = line[x]
      if (filter === 1) value += left
      else if (filter === 2) value += up
      else if (filter === 3) value += (left + up) >> 1
      else if (filter === 4) {
        const p = left + up - corner
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)]
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner
      }
      pixels[y * stride + x] = value & 0xff
    }
  }
  return {
    width,
    height,
    at(x, y) {
      const i = (Math.round(y) * width + Math.round(x)) * channels
      return [pixels[i], pixels[i + 1], pixels[i + 2]]
    },
  }
}
