import { describe, expect, it } from 'vitest'
import { tilePictureAddress } from './tilePicture.js'

describe('a tile picture address', () => {
  it.each([
    [1, '/t/a.jpg', 'asset://localhost/t/a.jpg?fit=240'],
    [1.25, '/t/a.jpg', 'asset://localhost/t/a.jpg?fit=300'],
    [2, '/t/a.jpg', 'asset://localhost/t/a.jpg?fit=480'],
    // As large as the thumbnail itself: the file as it is.
    [2.25, '/t/a.jpg', 'asset://localhost/t/a.jpg'],
    // A "?" in the name stays the name's.
    [1, '/t/what?.jpg', 'asset://localhost/t/what%3F.jpg?fit=240'],
    [1, '', null],
  ])('at a pixel ratio of %s asks %s to cover the widest tile', (ratio, path, address) => {
    expect(tilePictureAddress(path, ratio)).toBe(address)
  })
})
