# fish completion for juxtaplex-join

complete -c juxtaplex-join -s H -l horizontal -d 'Left to right, tops aligned'
complete -c juxtaplex-join -s v -l vertical -d 'Top to bottom, left edges aligned'
complete -c juxtaplex-join -s r -l reduce -x -d 'Scale every picture to PERCENT of its size'
complete -c juxtaplex-join -s o -l output-folder -x -a '(__fish_complete_directories)' -d 'Write into this folder'
complete -c juxtaplex-join -s O -l output -r -F -d 'The output file, or - for standard output'
complete -c juxtaplex-join -s f -l format -x -a 'jpg png gif webp tiff bmp' -d 'The output format'
complete -c juxtaplex-join -l quality -x -d 'JPEG and lossy WebP quality, 1 to 100'
complete -c juxtaplex-join -l lossless -d 'Write a WebP losslessly'
complete -c juxtaplex-join -l align -x -a 'start centre center end' -d 'Where a picture sits across its row'
complete -c juxtaplex-join -l gap -x -d 'Pixels of background between neighbours'
complete -c juxtaplex-join -l margin -x -d 'Pixels of background around each part'
complete -c juxtaplex-join -l background -x -a 'transparent white black gray silver red green blue yellow' -d 'Background colour'
complete -c juxtaplex-join -l fit -x -a 'none largest smallest' -d 'Scale every picture to a common size'
complete -c juxtaplex-join -l wrap -x -d 'Pictures a grid row'
complete -c juxtaplex-join -l max-size -x -d 'Longest part in pixels'
complete -c juxtaplex-join -l per-file -x -d 'Pictures a part'
complete -c juxtaplex-join -s l -l list -r -F -d 'Add the paths listed in a file'
complete -c juxtaplex-join -s s -l stitch -d 'Remove what neighbouring screenshots repeat'
complete -c juxtaplex-join -l colour-space -l color-space -x -a 'auto srgb none' -d 'What the output colours mean'
complete -c juxtaplex-join -l dry-run -d 'Plan the run and write nothing'
complete -c juxtaplex-join -l threads -x -d 'Threads to use'
complete -c juxtaplex-join -s q -l quiet -d 'Show no progress bar'
complete -c juxtaplex-join -s h -l help -d 'Show the help'
complete -c juxtaplex-join -s V -l version -d 'Show the version'
# Pictures and folders only, where a file name is wanted.
function __juxtaplex_join_pictures
    for f in (commandline -ct)*
        if test -d $f
            echo $f/
        else if string match -qri '\.(bmp|dib|jpe?g|jpe|jfif|gif|png|webp|heic|heif|hif|avif|tiff?)$' -- $f
            echo $f
        end
    end
end
complete -c juxtaplex-join -f
complete -c juxtaplex-join -n 'not string match -q -- "-*" (commandline -ct)' -a '(__juxtaplex_join_pictures)'
